/*
 * Writes a loaded model with its textures, materials and meshes as one binary table, and reads it
 * back. Both directions go through header, parts, nodes and roots in the same order, so a change
 * of layout has to be made in the writer and the reader together. Objects refer to each other by
 * index, and the reader checks part and node indices before it follows them. Mesh arrays can stay
 * views of the input bytes when a keeper holds those, and the checks of their elements can then be
 * queued in ElementChecks, where several threads may share them.
 */
#include "platform/assets/model_tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

#include "platform/assets/archive_contents.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/assets/model.h"
#include "platform/assets/texture2d.h"

namespace assets {

namespace {

static_assert(std::endian::native == std::endian::little, "model tables are read as little-endian memory");
// Vectors are written and viewed as raw memory, so padding inside them would change the file
// layout.
static_assert(sizeof(engine::Vector3) == 12 && sizeof(engine::Vector2) == 8);

constexpr char kMagic[8] = {'A', 'R', 'M', 'O', 'D', 'E', 'L', '\0'};
// These numbers are stored in the tables; renumbering them would make existing tables read as
// other kinds.
enum class Kind : std::uint32_t { Texture = 1, Material = 2, Mesh = 3 };
// Stands for a null reference, and for one to an object that is not among the parts.
constexpr std::int32_t kNone = -1;
// Far more than any model has, and small enough that a count times an element size cannot overflow.
constexpr std::uint32_t kMaxCount = 1u << 28;

// Appends to one growing buffer. Numbers and arrays are multiples of four bytes, so only String
// and Bytes have to pad to keep the next entry aligned.
class Writer {
 public:
  void U32(std::uint32_t value) { Raw(&value, 4); }
  void I32(std::int32_t value) { Raw(&value, 4); }
  void Floats(const float* values, std::size_t count) { Raw(values, count * 4); }
  template <class T>
  void Array(std::span<const T> values) {
    // Counts elements, not bytes; Reader::Array multiplies by the element size again.
    U32(static_cast<std::uint32_t>(values.size()));
    Raw(values.data(), values.size() * sizeof(T));
  }
  void String(const std::string& text) {
    // The length leaves out the padding: "abc" is written as 3, three characters and one zero
    // byte.
    U32(static_cast<std::uint32_t>(text.size()));
    Raw(text.data(), text.size());
    Pad();
  }
  void Bytes(std::span<const std::uint8_t> bytes) {
    Raw(bytes.data(), bytes.size());
    Pad();
  }
  void Raw(const void* data, std::size_t size) {
    // The data pointer of an empty vector may be null, so it is not touched.
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
  }
  // Every entry starts on four bytes, so the number arrays lie aligned in the file.
  void Pad() { out.resize((out.size() + 3) / 4 * 4, 0); }

  std::vector<std::uint8_t> out;
};

// A cursor over the tables. Everything is read through Take, which throws rather than pass the
// end, so the other methods need no bounds checks of their own before they touch the bytes.
class Reader {
 public:
  // Deferral needs a keeper: a check that runs after this call has to hold the memory it reads.
  // Without one, `deferred` is ignored and each array is checked as it is read.
  Reader(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> keeper, ElementChecks* deferred)
      : bytes_(bytes), keeper_(std::move(keeper)), deferred_(keeper_ ? deferred : nullptr) {}

  const std::uint8_t* Take(std::size_t size, const char* what) {
    // Compares with what is left instead of adding to at_, so a huge size cannot overflow the sum.
    if (size > bytes_.size() - at_) throw std::runtime_error(std::string("the tables end inside ") + what);
    const std::uint8_t* p = bytes_.data() + at_;
    at_ += size;
    return p;
  }
  std::uint32_t U32(const char* what) {
    std::uint32_t value;
    // Copied rather than read through a cast pointer, since the tables themselves may start at an
    // unaligned address.
    std::memcpy(&value, Take(4, what), 4);
    return value;
  }
  std::int32_t I32(const char* what) {
    std::int32_t value;
    std::memcpy(&value, Take(4, what), 4);
    return value;
  }
  std::uint32_t Count(const char* what) {
    const std::uint32_t count = U32(what);
    // The limit keeps the later multiplications by an entry size from overflowing.
    if (count > kMaxCount)
      throw std::runtime_error(std::string(what) + ": a count of " + std::to_string(count));
    return count;
  }
  void Floats(float* out, std::size_t count, const std::string& what) {
    const std::uint8_t* p = Take(count * 4, what.c_str());
    if (count == 0) return;
    std::memcpy(out, p, count * 4);
    if (!AllFinite(out, count)) throw std::runtime_error(what + " hold a number that is not finite");
  }
  // A count and that many elements of floats, which must be finite, or of indices; `expected` (when not
  // zero) is the only count besides zero that is allowed. With a keeper of the bytes, aligned elements are
  // viewed where they lie, in bytes nothing changes, and their check may be deferred; else they are copied
  // once, without zeroing first, and checked in the copy. Indices are checked by the caller (CheckIndices).
  template <class T>
  void Array(MeshArray<T>& out, const std::string& what, std::size_t expected = 0) {
    // Whole multiples of four bytes keep the entry after the array aligned and let vectors be
    // checked as plain floats.
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0);
    const std::uint32_t count = U32(what.c_str());
    // A count of 0 passes because normals and texture coordinates are optional.
    if (expected != 0 && count != 0 && count != expected)
      throw std::runtime_error(what + ": " + std::to_string(count) + " for " + std::to_string(expected) +
                               " vertices");
    // Checked before anything is allocated, so a forged count cannot ask for more than the file holds.
    if (std::size_t{count} * sizeof(T) > bytes_.size() - at_)
      throw std::runtime_error("the tables end inside " + what);
    const std::uint8_t* p = Take(std::size_t{count} * sizeof(T), what.c_str());
    // Tests the address itself, not the offset in the tables, because the caller's buffer may
    // start anywhere.
    if (reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0) {
      const std::span<const T> elements(reinterpret_cast<const T*>(p), count);
      if (keeper_ && count != 0)
        out = MeshArray<T>::View(keeper_, elements);
      else
        out.Edit().assign(elements.begin(), elements.end());
    } else {
      // Tables in bytes that do not start on four.
      std::vector<T>& owned = out.Edit();
      owned.resize(count);
      if (count != 0) std::memcpy(owned.data(), p, std::size_t{count} * sizeof(T));
    }
    if constexpr (!std::is_same_v<T, std::uint32_t>) {
      // Sees vectors as a flat run of floats: 10 positions are 120 bytes, so 30 numbers.
      const std::span<const float> numbers(reinterpret_cast<const float*>(out.data()),
                                           out.size() * sizeof(T) / 4);
      // An array that was copied is checked at once even when checks are deferred: the queue holds
      // on to the keeper's bytes, not to the mesh's own vector.
      if (deferred_ && out.IsView())
        deferred_->AddFinite(keeper_, numbers, what);
      else if (!AllFinite(numbers.data(), numbers.size()))
        throw std::runtime_error(what + " hold a number that is not finite");
    }
  }
  void CheckIndices(const MeshArray<std::uint32_t>& indices, std::uint32_t vertexCount,
                    const std::string& what) {
    if (deferred_ && indices.IsView())
      deferred_->AddIndices(keeper_, indices, vertexCount, what);
    else if (!AllBelow(indices.data(), indices.size(), vertexCount))
      throw std::runtime_error(what + ": an index is past the last vertex");
  }
  // Without a branch per index, so the loop runs on vectors.
  static bool AllBelow(const std::uint32_t* indices, std::size_t count, std::uint32_t limit) {
    // An empty list passes under any limit, and with a limit of 0 a single index fails.
    std::uint32_t past = 0;
    for (std::size_t i = 0; i < count; ++i) past |= static_cast<std::uint32_t>(indices[i] >= limit);
    return past == 0;
  }
  // Without a branch per number, so the loop runs on vectors.
  static bool AllFinite(const float* values, std::size_t count) {
    // Infinity and NaN both have all exponent bits set, which is what the mask tests: 1.0f is
    // 0x3f800000 and passes, infinity is 0x7f800000 and fails.
    std::uint32_t infinite = 0;
    for (std::size_t i = 0; i < count; ++i)
      infinite |=
          static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(values[i]) & 0x7f800000u) == 0x7f800000u);
    return infinite == 0;
  }
  std::string String(const char* what) {
    const std::uint32_t size = Count(what);
    const auto* p = reinterpret_cast<const char*>(Take(size, what));
    std::string text(p, size);
    Pad(what);
    return text;
  }
  // Padding is zero, so tables that read write back to the same bytes.
  void Pad(const char* what) {
    // The outer remainder turns a full 4 into 0: at offset 13 three bytes are skipped, at offset
    // 16 none.
    const std::size_t size = (4 - at_ % 4) % 4;
    const std::uint8_t* p = Take(size, what);
    for (std::size_t i = 0; i < size; ++i) {
      if (p[i] != 0) throw std::runtime_error(std::string("padding after ") + what + " is not zero");
    }
  }
  bool AtEnd() const { return at_ == bytes_.size(); }
  // Refuses a count of entries of at least `entryBytes` each that the rest of the file cannot hold.
  void Fits(std::uint32_t count, std::size_t entryBytes, const std::string& what) const {
    if (std::size_t{count} * entryBytes > bytes_.size() - at_)
      throw std::runtime_error(what + ": " + std::to_string(count) + " do not fit in the tables");
  }

 private:
  std::span<const std::uint8_t> bytes_;
  // Must stay declared before deferred_, whose initialiser tests it after the argument has been
  // moved from.
  std::shared_ptr<const void> keeper_;
  ElementChecks* deferred_;
  // Never greater than bytes_.size(), so the subtractions that give the bytes left cannot wrap.
  std::size_t at_ = 0;
};

void WriteMesh(Writer& w, const Mesh& mesh) {
  w.String(mesh.Name());
  w.Array<engine::Vector3>(mesh.vertices);
  w.Array<engine::Vector3>(mesh.normals);
  w.Array<engine::Vector2>(mesh.uv);
  w.Array<std::uint32_t>(mesh.indices);
}

// Positions are read first because their count is what the normals, the texture coordinates and
// the index limit are held to. When checks are deferred, the mesh returned may still hold bad
// numbers or indices.
std::unique_ptr<Mesh> ReadMesh(Reader& r) {
  auto mesh = std::make_unique<Mesh>();
  mesh->SetName(r.String("a mesh's name"));
  const std::string what = "mesh \"" + mesh->Name() + "\"";
  r.Array(mesh->vertices, what + ": positions");
  r.Array(mesh->normals, what + ": normals", mesh->vertices.size());
  r.Array(mesh->uv, what + ": texture coordinates", mesh->vertices.size());
  r.Array(mesh->indices, what + ": indices");
  if (mesh->indices.size() % 3 != 0)
    throw std::runtime_error(what + ": " + std::to_string(mesh->indices.size()) +
                             " indices make no triangles");
  // The vertex count is below kMaxCount.
  r.CheckIndices(mesh->indices, static_cast<std::uint32_t>(mesh->vertices.size()), what);
  return mesh;
}

}  // namespace

// The keeper is stored with the array, so the bytes stay alive while the check is queued. The 0 is
// an unused vertex count, and `false` marks the elements as floats.
void ElementChecks::AddFinite(std::shared_ptr<const void> keeper, std::span<const float> values,
                              std::string what) {
  Add({std::move(keeper), values.data(), values.size(), 0, false, std::move(what)});
}

void ElementChecks::AddIndices(std::shared_ptr<const void> keeper, std::span<const std::uint32_t> indices,
                               std::uint32_t vertexCount, std::string what) {
  Add({std::move(keeper), indices.data(), indices.size(), vertexCount, true, std::move(what)});
}

// Cuts the array into pieces that threads can claim one by one: 70000 elements give pieces of
// 32768, 32768 and 4464, and an empty array gives none. Both lists grow here without a lock, so
// all arrays must be added before any thread calls Help.
void ElementChecks::Add(Array array) {
  // Small, so that what a helper has begun and not finished costs little to check again.
  constexpr std::size_t kPieceElements = std::size_t{32} << 10;
  const std::size_t count = array.count;
  arrays_.push_back(std::move(array));
  for (std::size_t offset = 0; offset < count; offset += kPieceElements)
    pieces_.emplace_back(arrays_.size() - 1, offset, std::min(kPieceElements, count - offset));
}

// Only reads, so two threads may check the same piece at once and reach the same answer. Offsets
// count four-byte elements, not bytes.
bool ElementChecks::Passes(const Piece& piece) const {
  const Array& array = arrays_[piece.array];
  if (array.indices)
    return Reader::AllBelow(static_cast<const std::uint32_t*>(array.data) + piece.offset, piece.count,
                            array.vertexCount);
  return Reader::AllFinite(static_cast<const float*>(array.data) + piece.offset, piece.count);
}

// Can run on several threads at once. The atomic counter hands each piece to one caller, and a
// caller that draws a number past the last piece stops. An outcome of 1 means passed and 2 failed;
// failures are stored rather than thrown, so that Finish alone reports them.
void ElementChecks::Help() {
  for (std::size_t i = next_.fetch_add(1); i < pieces_.size(); i = next_.fetch_add(1))
    pieces_[i].outcome.store(Passes(pieces_[i]) ? 1 : 2, std::memory_order_release);
}

// Does its own share of the work, then goes through the pieces in the order they were added, so
// the failure it names does not depend on which thread was faster. Another thread may still be
// inside a piece when this returns or throws, so the object has to outlive its helpers.
void ElementChecks::Finish() {
  Help();
  for (const Piece& piece : pieces_) {
    // A piece another thread has begun and not finished is checked again here rather than waited for.
    const std::uint8_t outcome = piece.outcome.load(std::memory_order_acquire);
    // An outcome of 0 is a piece still in progress and is checked here; 2 falls through to the
    // throw without a second look.
    if (outcome == 1 || (outcome == 0 && Passes(piece))) continue;
    const Array& array = arrays_[piece.array];
    throw std::runtime_error(array.what + (array.indices ? ": an index is past the last vertex"
                                                         : " hold a number that is not finite"));
  }
}

// Expects the Model first in `loaded` and its parts after it. A material's texture has to come
// before the material, because the reader resolves references only to parts it has already read.
std::vector<std::uint8_t> WriteModelTables(const std::vector<std::unique_ptr<engine::Object>>& loaded) {
  const auto* model = loaded.empty() ? nullptr : dynamic_cast<const Model*>(loaded.front().get());
  if (model == nullptr) throw std::invalid_argument("model tables: the first object is no Model");
  std::unordered_map<const engine::Object*, std::int32_t> partIndex;
  // The model has no part number, so the object at position 1 of `loaded` is part 0.
  for (std::size_t i = 1; i < loaded.size(); ++i)
    partIndex[loaded[i].get()] = static_cast<std::int32_t>(i - 1);
  const auto indexOf = [&](const engine::Object* part) {
    auto it = partIndex.find(part);
    return it == partIndex.end() ? kNone : it->second;
  };

  Writer w;
  w.Raw(kMagic, sizeof kMagic);
  w.U32(kModelTablesVersion);
  w.U32(static_cast<std::uint32_t>(loaded.size() - 1));
  for (std::size_t i = 1; i < loaded.size(); ++i) {
    const engine::Object* part = loaded[i].get();
    if (const auto* texture = dynamic_cast<const Texture2D*>(part)) {
      // Pictures stay compressed, as PNG without loss: an archive is downloaded, and raw pixels are large.
      w.U32(static_cast<std::uint32_t>(Kind::Texture));
      w.String(texture->Name());
      const std::vector<std::uint8_t> png = EncodePng(texture->Pixels());
      // The size without padding, which the reader needs to give the decoder just the picture;
      // Bytes pads after it.
      w.U32(static_cast<std::uint32_t>(png.size()));
      w.Bytes(png);
    } else if (const auto* material = dynamic_cast<const Material*>(part)) {
      w.U32(static_cast<std::uint32_t>(Kind::Material));
      w.String(material->Name());
      const float color[4] = {material->color.r, material->color.g, material->color.b, material->color.a};
      w.Floats(color, 4);
      w.I32(indexOf(material->mainTexture.Get()));
      w.U32(material->effect == BlitEffect::MirrorHorizontally ? 1 : 0);
    } else if (const auto* mesh = dynamic_cast<const Mesh*>(part)) {
      w.U32(static_cast<std::uint32_t>(Kind::Mesh));
      WriteMesh(w, *mesh);
    } else {
      throw std::invalid_argument("model tables: part " + std::to_string(i) +
                                  " is no texture, material or mesh");
    }
  }
  w.U32(static_cast<std::uint32_t>(model->nodes.size()));
  for (const Model::Node& node : model->nodes) {
    w.String(node.name);
    w.Floats(&node.position.x, 3);
    // Spelled out as w, x, y, z so that the file does not depend on how the quaternion lays out
    // its members.
    const float rotation[4] = {node.rotation.w, node.rotation.x, node.rotation.y, node.rotation.z};
    w.Floats(rotation, 4);
    w.Floats(&node.scale.x, 3);
    w.U32(static_cast<std::uint32_t>(node.primitives.size()));
    for (const Model::Primitive& primitive : node.primitives) {
      w.I32(indexOf(primitive.mesh.Get()));
      w.I32(indexOf(primitive.material.Get()));
    }
    w.U32(static_cast<std::uint32_t>(node.children.size()));
    for (const int child : node.children) w.I32(child);
  }
  w.U32(static_cast<std::uint32_t>(model->roots.size()));
  for (const int root : model->roots) w.I32(root);
  // `out` is a member, not a local variable, so without the move the whole buffer would be copied.
  return std::move(w.out);
}

// Rebuilds the objects in the order WriteModelTables took them, the model first. Any problem found
// while reading is thrown and nothing is returned. With a keeper and `deferred`, a normal return
// does not yet vouch for the mesh elements: call deferred->Finish() before relying on them.
std::vector<std::unique_ptr<engine::Object>> ReadModelTables(std::span<const std::uint8_t> bytes,
                                                             const std::string& name, PixelBudget* pixels,
                                                             std::shared_ptr<const void> keeper,
                                                             ElementChecks* deferred) {
  Reader r(bytes, std::move(keeper), deferred);
  // The length is tested first, so that input shorter than the magic is also reported as "not
  // model tables" and not as tables that end early.
  if (bytes.size() < sizeof kMagic ||
      std::memcmp(r.Take(sizeof kMagic, "the header"), kMagic, sizeof kMagic) != 0)
    throw std::runtime_error("not model tables");
  if (const std::uint32_t version = r.U32("the header"); version != kModelTablesVersion) {
    throw std::runtime_error("model tables of version " + std::to_string(version) + "; this program reads " +
                             std::to_string(kModelTablesVersion));
  }
  std::vector<std::unique_ptr<engine::Object>> out;
  out.push_back(nullptr);  // the model, made last
  // The kind of each part read so far: kinds[i] belongs to out[i + 1], as out starts with the
  // model's slot.
  std::vector<Kind> kinds;
  const std::uint32_t partCount = r.Count("the part count");
  // A part a byte at least: a forged count cannot make the reader reserve more than the file holds.
  r.Fits(partCount, 8, "parts");
  // Turns a stored index into an object of the expected kind, or null for kNone. Only finished
  // parts are in `kinds`: a material that is part 2 can name parts 0 and 1, but neither itself nor
  // a later one.
  const auto part = [&](std::int32_t index, Kind kind, const char* what) -> engine::Object* {
    if (index == kNone) return nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= kinds.size() ||
        kinds[static_cast<std::size_t>(index)] != kind)
      throw std::runtime_error(std::string(what) + " " + std::to_string(index) + " is no such part");
    return out[static_cast<std::size_t>(index) + 1].get();
  };
  for (std::uint32_t i = 0; i < partCount; ++i) {
    const auto kind = static_cast<Kind>(r.U32("a part's kind"));
    if (kind == Kind::Texture) {
      std::string textureName = r.String("a texture's name");
      const std::uint32_t size = r.Count("a texture's size");
      const std::uint8_t* data = r.Take(size, "a texture's picture");
      r.Pad("a texture's picture");
      Image image;
      try {
        if (!LooksLikePng({data, size})) throw ImageError("the picture is not a PNG");
        image = DecodePng({data, size}, pixels);
      } catch (const ImageError& e) {
        // Thrown again with the texture's name, since the decoder's message knows only the format
        // and the size.
        throw std::runtime_error("texture \"" + textureName + "\": " + e.what());
      }
      auto texture = std::make_unique<Texture2D>(std::move(image));
      texture->SetName(std::move(textureName));
      out.push_back(std::move(texture));
    } else if (kind == Kind::Material) {
      auto material = std::make_unique<Material>(r.String("a material's name"));
      float color[4];
      r.Floats(color, 4, "material \"" + material->Name() + "\": colour");
      material->color = engine::Color(color[0], color[1], color[2], color[3]);
      material->mainTexture =
          dynamic_cast<engine::Texture*>(part(r.I32("a material's texture"), Kind::Texture, "texture"));
      const std::uint32_t effect = r.U32("a material's effect");
      if (effect > 1)
        throw std::runtime_error("material \"" + material->Name() + "\": effect " + std::to_string(effect));
      material->effect = effect == 1 ? BlitEffect::MirrorHorizontally : BlitEffect::None;
      out.push_back(std::move(material));
    } else if (kind == Kind::Mesh) {
      out.push_back(ReadMesh(r));
    } else {
      throw std::runtime_error("part " + std::to_string(i) + " is of no known kind");
    }
    // Added only when the part is complete and in `out`, which keeps the two lists in step.
    kinds.push_back(kind);
  }

  auto model = std::make_unique<Model>();
  model->SetName(name);
  const std::uint32_t nodeCount = r.Count("the node count");
  // The smallest node takes 52 bytes: 4 for an empty name, 40 for ten floats and 4 for each of its
  // two counts.
  r.Fits(nodeCount, 52, "nodes");
  const auto nodeIndex = [&](std::int32_t index, const char* what) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= nodeCount)
      throw std::runtime_error(std::string(what) + " " + std::to_string(index) + " is no node");
    return static_cast<int>(index);
  };
  // All nodes exist before the first is read, and child indices are checked against the full
  // count, so a node may name children that come after it.
  model->nodes.resize(nodeCount);
  for (Model::Node& node : model->nodes) {
    node.name = r.String("a node's name");
    const std::string what = "node \"" + node.name + "\"";
    float values[10];
    r.Floats(values, 10, what + ": position, rotation and scale");
    node.position = {values[0], values[1], values[2]};
    node.rotation = engine::Quaternion(values[3], values[4], values[5], values[6]);
    // The numbers are finite by now, but zeros have length 0, and components such as 1e30 overflow
    // to infinity when squared. The negated comparison also catches NaN.
    if (const float length = glm::length(node.rotation); !(length > 0) || !std::isfinite(length))
      throw std::runtime_error(what + ": a rotation without a direction");
    node.scale = {values[7], values[8], values[9]};
    const std::uint32_t primitives = r.Count("a node's primitive count");
    r.Fits(primitives, 8, what + ": primitives");
    node.primitives.resize(primitives);
    for (Model::Primitive& primitive : node.primitives) {
      primitive.mesh = dynamic_cast<Mesh*>(part(r.I32("a primitive's mesh"), Kind::Mesh, "mesh"));
      // A mesh is required, while a missing material is allowed and stays null.
      if (!primitive.mesh) throw std::runtime_error(what + ": a primitive without a mesh");
      primitive.material =
          dynamic_cast<Material*>(part(r.I32("a primitive's material"), Kind::Material, "material"));
    }
    const std::uint32_t children = r.Count("a node's child count");
    r.Fits(children, 4, what + ": children");
    for (std::uint32_t c = 0; c < children; ++c)
      node.children.push_back(nodeIndex(r.I32("a child"), "child"));
  }
  const std::uint32_t roots = r.Count("the root count");
  r.Fits(roots, 4, "roots");
  for (std::uint32_t i = 0; i < roots; ++i) model->roots.push_back(nodeIndex(r.I32("a root"), "root"));
  if (!r.AtEnd()) throw std::runtime_error("bytes follow the tables");
  // Waits until the nodes and roots are all in, because Depth walks down from the roots. It uses
  // its own stack, so deep nesting cannot exhaust the call stack here.
  if (model->Depth() > kMaxObjectDepth) {
    throw std::runtime_error("the nodes nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  }
  // Fills the slot kept free at the front, which gives the order WriteModelTables expects.
  out.front() = std::move(model);
  return out;
}

}  // namespace assets
