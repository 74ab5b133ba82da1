/*
 * Turns a glTF or GLB file into engine objects: the Model first, then the textures, materials and
 * meshes it draws with. The JSON is validated, tinygltf parses it with its file access redirected
 * to the archive, and the results are converted. Textures, materials, meshes and nodes are built
 * in that order, because each step finds the results of earlier ones by their glTF index.
 * Positions, normals and node transforms are mirrored along Z on the way in, so a change to one of
 * these conversions must be matched in the others. Broken data throws, while some unusable parts,
 * such as an undecoded picture or a primitive that is not made of triangles, are left out.
 */
#include "platform/assets/gltf_loader.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtx/matrix_decompose.hpp>
#include <stdexcept>
#include <string>

#include "platform/assets/archive_contents.h"
#include "platform/assets/gltf_validation.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/assets/model.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/float_text.h"
#include "platform/engine/json_record.h"

namespace assets {

namespace {

// The glTF mode of separate triangles; LoadGltf skips strips, fans, lines and points.
constexpr int kTriangles = 4;

// Side files come only from the archive; tinygltf never touches the file system.
struct SideFiles {
  // Not owned: it points at the argument of the running LoadGltf call.
  const ResourceFile* file;
  std::string folder;  // of the glTF file inside the archive, with a trailing "/" or empty
};

// A uri is relative to the glTF file, while the archive wants full names: "car.bin" used by
// "Models/car.gltf" becomes "Models/car.bin".
std::string SideName(const SideFiles& side, const std::string& uri) {
  return side.folder + uri;
}

// The only way to ask the archive is to read the file, so this reads it whole and drops the bytes.
// An empty file counts as missing, here and in SideRead.
bool SideExists(const std::string& uri, void* user) {
  const auto* side = static_cast<const SideFiles*>(user);
  const std::string name = SideName(*side, uri);
  return EntryNameProblem(name).empty() && side->file->readSibling && !side->file->readSibling(name).empty();
}

// Returned unchanged, so nothing in a path is expanded from the environment.
std::string SideExpand(const std::string& path, void*) {
  return path;
}

bool SideRead(std::vector<unsigned char>* out, std::string* err, const std::string& uri, void* user) {
  const auto* side = static_cast<const SideFiles*>(user);
  const std::string name = SideName(*side, uri);
  // The joined name is checked, not the uri alone, because the joined name is what the archive is
  // asked for.
  if (const std::string problem = EntryNameProblem(name); !problem.empty()) {
    *err = problem;
    return false;
  }
  if (!side->file->readSibling) {
    *err = "no side files";
    return false;
  }
  *out = side->file->readSibling(name);
  // readSibling answers a missing file with no bytes, so an empty result is an error.
  if (out->empty()) {
    *err = "the archive has no file \"" + name + "\"";
    return false;
  }
  return true;
}

// Fills the writer's place in tinygltf's callback set and refuses if it is ever called.
bool SideWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  *err = "writing is not supported";
  return false;
}

// Decodes embedded and side images with the engine's own codecs, rows bottom-up.
void StoreDecoded(tinygltf::Image& image, Image decoded) {
  image.width = decoded.width;
  image.height = decoded.height;
  image.component = BytesPerPixel(decoded.format);
  // LoadGltf makes a texture only from pictures with 8 bits and 3 or 4 components, so these fields
  // decide whether the picture is used.
  image.bits = 8;
  image.pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image.image = std::move(decoded.pixels);
}

// `user` is the archive's PixelBudget, or null. tinygltf hands over a picture in a buffer view without
// checking the view against its buffer, so those are left for DecodeViewImages.
bool DecodeGltfImage(tinygltf::Image* image, const int, std::string* err, std::string*, int, int,
                     const unsigned char* bytes, int size, void* user) {
  // Success with no pixels stored: returning false would end the whole load.
  if (image->bufferView >= 0) return true;
  // tinygltf expects a false result and a text, so exceptions from the codec are translated here.
  try {
    // Tested before the cast, which would turn a negative size into a huge one.
    if (size < 0) throw ImageError("image: no data");
    StoreDecoded(*image, DecodeImage(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size)),
                                     static_cast<PixelBudget*>(user)));
    return true;
  } catch (const std::exception& e) {
    *err = e.what();
    return false;
  }
}

// The pictures stored in buffer views, once each view is known to lie inside its buffer.
void DecodeViewImages(tinygltf::Model& model, PixelBudget* budget) {
  // Runs after tinygltf has filled the buffers and before LoadGltf makes textures. Pictures whose
  // view or buffer index is out of range are passed over here and stay without pixels.
  for (std::size_t i = 0; i < model.images.size(); ++i) {
    tinygltf::Image& image = model.images[i];
    if (image.bufferView < 0 || static_cast<std::size_t>(image.bufferView) >= model.bufferViews.size())
      continue;
    const tinygltf::BufferView& view = model.bufferViews[image.bufferView];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) continue;
    const std::vector<unsigned char>& buffer = model.buffers[view.buffer].data;
    // Written as a subtraction because the sum of offset and length could wrap around. With a
    // buffer of 100 bytes, offset 90 and length 20, only 10 bytes remain and the load fails.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) {
      throw std::runtime_error("image " + std::to_string(i) + ": its buffer view reaches past its buffer");
    }
    try {
      StoreDecoded(image, DecodeImage({buffer.data() + view.byteOffset, view.byteLength}, budget));
    } catch (const ImageError& e) {
      // The codec does not know which picture it was given, so the index is added here.
      throw std::runtime_error("image " + std::to_string(i) + ": " + e.what());
    }
  }
}

// Reads element `index`, component `c` of an accessor as a float, after checking the whole accessor fits
// its buffer.
class AccessorReader {
 public:
  // `what` starts each message, so errors name the mesh and the attribute. The reader keeps a
  // pointer into the model's buffer and must not outlive the model.
  AccessorReader(const tinygltf::Model& model, int accessorIndex, const std::string& what) {
    if (accessorIndex < 0 || static_cast<std::size_t>(accessorIndex) >= model.accessors.size()) {
      throw std::runtime_error(what + ": no such accessor");
    }
    const auto& accessor = model.accessors[accessorIndex];
    // A sparse accessor replaces some of its elements with values stored elsewhere; reading only
    // the base data would give wrong numbers.
    if (accessor.sparse.isSparse) throw std::runtime_error(what + ": sparse accessors are not supported");
    // glTF lets an accessor without a view stand for zeros; here it is refused.
    if (accessor.bufferView < 0 ||
        static_cast<std::size_t>(accessor.bufferView) >= model.bufferViews.size()) {
      throw std::runtime_error(what + ": the accessor has no buffer view");
    }
    const auto& view = model.bufferViews[accessor.bufferView];
    if (view.buffer < 0 || static_cast<std::size_t>(view.buffer) >= model.buffers.size()) {
      throw std::runtime_error(what + ": the buffer view has no buffer");
    }
    const auto& buffer = model.buffers[view.buffer].data;
    components_ = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(accessor.type));
    componentSize_ = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(accessor.componentType));
    // tinygltf answers unknown types with -1, which must be caught before it enters the unsigned
    // arithmetic below.
    if (components_ <= 0 || componentSize_ <= 0) throw std::runtime_error(what + ": unknown accessor type");
    type_ = accessor.componentType;
    normalized_ = accessor.normalized;
    count_ = accessor.count;
    const std::size_t elementSize = static_cast<std::size_t>(components_) * componentSize_;
    // A stride of 0 means the elements are packed without gaps.
    stride_ = view.byteStride != 0 ? view.byteStride : elementSize;
    const std::size_t start = view.byteOffset + accessor.byteOffset;
    // The last element needs no padding after it: 3 elements of 12 bytes with stride 16 span 2 *
    // 16 + 12 = 44 bytes, not 48.
    const std::size_t span = count_ == 0 ? 0 : (count_ - 1) * stride_ + elementSize;
    if (stride_ < elementSize || start > buffer.size() || span > buffer.size() - start ||
        accessor.byteOffset + span > view.byteLength) {
      throw std::runtime_error(what + ": the accessor reaches past its buffer");
    }
    data_ = buffer.data() + start;
  }

  std::size_t Count() const { return count_; }
  // The first component of element `index`; read directly when the accessor holds floats.
  const unsigned char* Element(std::size_t index) const { return data_ + index * stride_; }
  int Components() const { return components_; }
  bool IsFloat() const { return type_ == TINYGLTF_COMPONENT_TYPE_FLOAT; }

  // Neither `index` nor `c` is checked, so callers stay below Count() and Components(). Normalized
  // integers are scaled to 0..1 or -1..1, and others keep their value: an unsigned byte of 51
  // gives 0.2 when normalized and 51 otherwise.
  float Float(std::size_t index, int c) const {
    const unsigned char* p = data_ + index * stride_ + static_cast<std::size_t>(c) * componentSize_;
    switch (type_) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        // Copied instead of read through a float pointer, since nothing here ensures that the
        // address is aligned.
        std::memcpy(&f, p, 4);
        return f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized_ ? *p / 255.0f : *p;
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const auto v = static_cast<std::int8_t>(*p);
        // Signed types have one more negative value than positive ones: -128 / 127 is about
        // -1.008, so it is clamped to -1.
        return normalized_ ? std::max(v / 127.0f, -1.0f) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized_ ? v / 65535.0f : v;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized_ ? std::max(v / 32767.0f, -1.0f) : v;
      }
      default:
        return static_cast<float>(Index(index));
    }
  }

  // Reads the first component of an element and accepts only the unsigned types glTF allows for
  // indices; signed and float data throw.
  std::uint32_t Index(std::size_t index) const {
    const unsigned char* p = data_ + index * stride_;
    switch (type_) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return *p;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
      default:
        throw std::runtime_error("indices must be unsigned integers");
    }
  }

 private:
  // Points at element 0 inside the model's buffer, not owned.
  const unsigned char* data_ = nullptr;
  std::size_t count_ = 0;
  // Bytes from the start of one element to the start of the next, which can exceed the element's
  // size when attributes are interleaved.
  std::size_t stride_ = 0;
  int components_ = 0;
  int componentSize_ = 0;
  int type_ = 0;
  bool normalized_ = false;
};

// The index counts from 0, so the third unnamed mesh is "Mesh 2". Equal names in the file are not
// made unique.
std::string PartName(const std::string& name, const char* kind, std::size_t index) {
  return name.empty() ? std::string(kind) + " " + std::to_string(index) : name;
}

// A number of the glTF text as a float; infinities, NaN and numbers past the float range are refused.
float ToFloat(double value, const std::string& what) {
  // Tested before the cast, because converting a double outside the float range is undefined.
  if (!std::isfinite(value) || std::fabs(value) >= engine::kFloatRoundingLimit)
    throw std::runtime_error(what + ": " + std::to_string(value) + " is not a finite float");
  return static_cast<float>(value);
}

// For floats copied raw from a buffer, which never pass through ToFloat. `count` is the number of
// floats, not of vectors.
void CheckFinite(const float* values, std::size_t count, const std::string& what) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) throw std::runtime_error(what + " hold a number that is not finite");
  }
}

// Positions and normals, mirrored along Z. Float data, by far the most common, is copied without a
// per-component conversion.
void ReadVectors(const AccessorReader& reader, std::vector<engine::Vector3>& out, const std::string& what) {
  // `out` sets how many elements are read, so the caller sizes it to the accessor's count first
  // and makes sure there are three components.
  if (reader.IsFloat()) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Relies on Vector3 being three floats without padding, as does the check below, which walks
      // 4 vectors as 12 floats.
      std::memcpy(&out[i], reader.Element(i), sizeof(engine::Vector3));
      out[i].z = -out[i].z;
    }
    CheckFinite(&out.data()->x, out.size() * 3, what);
    return;
  }
  // Integer data always converts to finite floats, so no check follows.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {reader.Float(i, 0), reader.Float(i, 1), -reader.Float(i, 2)};
}

// Positions are required. Normals and texture coordinates are optional and stay empty when they do
// not fit the positions. An accessor that is itself broken throws in every case.
std::unique_ptr<Mesh> ReadPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                                    const std::string& what) {
  auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end())
    throw std::runtime_error(what + ": a primitive has no positions");
  // Filled here, then handed to the mesh.
  std::vector<engine::Vector3> vertices, normalValues;
  std::vector<engine::Vector2> uvValues;
  std::vector<std::uint32_t> indexValues;
  const AccessorReader positions(model, position->second, what + " positions");
  if (positions.Components() != 3) throw std::runtime_error(what + ": positions are not 3D");
  vertices.resize(positions.Count());
  ReadVectors(positions, vertices, what + ": positions");
  if (auto normal = primitive.attributes.find("NORMAL"); normal != primitive.attributes.end()) {
    const AccessorReader normals(model, normal->second, what + " normals");
    // A mesh needs one normal per vertex, so a set with another count is dropped and does not fail
    // the file. The same holds for the texture coordinates below.
    if (normals.Count() == positions.Count() && normals.Components() == 3) {
      normalValues.resize(normals.Count());
      ReadVectors(normals, normalValues, what + ": normals");
    }
  }
  if (auto uv = primitive.attributes.find("TEXCOORD_0"); uv != primitive.attributes.end()) {
    const AccessorReader uvs(model, uv->second, what + " texture coordinates");
    if (uvs.Count() == positions.Count() && uvs.Components() == 2) {
      uvValues.resize(uvs.Count());
      // glTF counts v from the top of the picture; pixels are stored bottom-up.
      for (std::size_t i = 0; i < uvs.Count(); ++i) uvValues[i] = {uvs.Float(i, 0), 1.0f - uvs.Float(i, 1)};
      CheckFinite(&uvValues.data()->x, uvValues.size() * 2, what + ": texture coordinates");
    }
  }
  if (primitive.indices >= 0) {
    const AccessorReader indices(model, primitive.indices, what + " indices");
    // Only whole triangles are kept: 8 indices give 6.
    indexValues.resize(indices.Count() / 3 * 3);
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < indexValues.size(); ++i) {
      const std::uint32_t index = indices.Index(i);
      largest = std::max(largest, index);
      indexValues[i] = index;
    }
    // One test of the largest index covers the whole list: with 24 vertices, index 24 fails. An
    // empty list is let through first, since `largest` is still 0 then and would be refused for a
    // mesh without vertices.
    if (!indexValues.empty() && largest >= vertices.size()) {
      throw std::runtime_error(what + ": an index is past the last vertex");
    }
  } else {
    // Without indices, each three vertices in a row form a triangle: 7 vertices give the indices 0
    // to 5.
    indexValues.resize(vertices.size() / 3 * 3);
    for (std::size_t i = 0; i < indexValues.size(); ++i) indexValues[i] = static_cast<std::uint32_t>(i);
  }
  // Mirroring along Z turns the triangles' faces; swapping two corners turns them back.
  for (std::size_t i = 0; i + 2 < indexValues.size(); i += 3)
    std::swap(indexValues[i + 1], indexValues[i + 2]);
  auto mesh = std::make_unique<Mesh>();
  mesh->vertices = std::move(vertices);
  mesh->normals = std::move(normalValues);
  mesh->uv = std::move(uvValues);
  mesh->indices = std::move(indexValues);
  return mesh;
}

// A matrix takes precedence over separate translation, rotation and scale. Whatever the file
// leaves out keeps the node's default.
void ReadNodeTransform(const tinygltf::Node& source, Model::Node& node, const std::string& what) {
  if (source.matrix.size() == 16) {
    engine::Matrix4 m(1.0f);
    for (int c = 0; c < 4; ++c) {
      // Both glTF and glm store matrices by column, so values 12 to 14, the translation, land in
      // m[3][0] to m[3][2].
      for (int r = 0; r < 4; ++r) m[c][r] = ToFloat(source.matrix[c * 4 + r], what + " matrix");
    }
    // glm::decompose has to write skew and perspective somewhere; the node takes only scale,
    // position and rotation.
    engine::Vector3 skew;
    engine::Vector4 perspective;
    engine::Quaternion rotation;
    engine::Vector3 scale;
    engine::Vector3 position;
    // A matrix that does not decompose (no scale, a projection) keeps the node where it is.
    if (!glm::decompose(m, scale, rotation, position, skew, perspective) ||
        !std::isfinite(glm::length(scale) + glm::length(position) + glm::length(rotation))) {
      return;
    }
    node.scale = scale;
    node.position = position;
    node.position.z = -node.position.z;
    // Mirroring along Z reverses turns about X and Y and keeps those about Z, so x and y change
    // sign while z and w do not. Scale needs no change, because the mirror cancels itself out
    // along each axis.
    node.rotation = engine::Quaternion(rotation.w, -rotation.x, -rotation.y, rotation.z);
    return;
  }
  const auto read = [&](const std::vector<double>& values, std::size_t i, const char* part) {
    return ToFloat(values[i], what + " " + part);
  };
  if (source.translation.size() == 3) {
    const auto& t = source.translation;
    node.position = {read(t, 0, "translation"), read(t, 1, "translation"), -read(t, 2, "translation")};
  }
  if (source.rotation.size() == 4) {
    const auto& r = source.rotation;
    // glTF lists a rotation as x, y, z, w, while the constructor takes w first; the signs follow
    // the same mirroring as in the matrix case.
    const engine::Quaternion rotation(read(r, 3, "rotation"), -read(r, 0, "rotation"),
                                      -read(r, 1, "rotation"), read(r, 2, "rotation"));
    // A rotation of length 0, or one whose length overflows, has no direction to keep.
    if (const float length = glm::length(rotation); length > 0 && std::isfinite(length))
      node.rotation = rotation / length;
  }
  if (source.scale.size() == 3) {
    const auto& v = source.scale;
    node.scale = {read(v, 0, "scale"), read(v, 1, "scale"), read(v, 2, "scale")};
  }
}

}  // namespace

std::vector<std::unique_ptr<engine::Object>> LoadGltf(const ResourceFile& file) {
  tinygltf::TinyGLTF loader;
  // The callbacks receive the address of this local, so it has to live until loading has finished.
  SideFiles side{&file, {}};
  if (const auto slash = file.name.rfind('/'); slash != std::string::npos)
    side.folder = file.name.substr(0, slash + 1);
  loader.SetFsCallbacks({SideExists, SideExpand, SideRead, SideWrite, &side});
  loader.SetImageLoader(DecodeGltfImage, file.pixels);
  tinygltf::Model model;
  std::string error;
  std::string warning;
  // A GLB starts with these four bytes and everything else is taken as JSON text. The length is
  // tested first so that a shorter file is not read past its end.
  const bool binary = file.bytes.size() >= 4 && std::memcmp(file.bytes.data(), "glTF", 4) == 0;
  // tinygltf takes the length as an unsigned int; a larger size would be cut short by the cast
  // below.
  if (file.bytes.size() > std::numeric_limits<unsigned int>::max())
    throw std::runtime_error("the file is too large");
  const auto size = static_cast<unsigned int>(file.bytes.size());
  // Checked against the schema before tinygltf, which reads leniently (and recurses, so deep nesting is
  // refused first); a glb whose header is broken is left to tinygltf to name.
  if (const std::string_view json = GltfJsonText(file.bytes); !json.empty()) ValidateGltf(json);
  // Side files are found through the callbacks by their name in the archive, so the base folder is empty.
  const bool loaded =
      binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, file.bytes.data(), size, "")
             : loader.LoadASCIIFromString(&model, &error, &warning,
                                          reinterpret_cast<const char*>(file.bytes.data()), size, "");
  // Warnings alone do not stop a load. They are used only when tinygltf fails without an error
  // text.
  if (!loaded) throw std::runtime_error("not a loadable glTF file: " + (error.empty() ? warning : error));
  // Has to come after the load, which fills the buffers, and before the textures, which take the
  // pixels.
  DecodeViewImages(model, file.pixels);

  std::vector<std::unique_ptr<engine::Object>> out;
  auto modelAsset = std::make_unique<Model>();
  modelAsset->SetName(file.name);

  // Indexed like the glTF textures; an entry stays null when its picture cannot be used, and the
  // materials test for that.
  std::vector<Texture2D*> textures(model.textures.size(), nullptr);
  // The decoded pixels move into the texture, so they are held once; textures sharing a picture share it.
  std::vector<Texture2D*> ofImage(model.images.size(), nullptr);
  // Owns the finished parts while the index tables hold plain pointers to them.
  std::vector<std::unique_ptr<engine::Object>> parts;
  for (std::size_t i = 0; i < model.textures.size(); ++i) {
    const int source = model.textures[i].source;
    if (source < 0 || static_cast<std::size_t>(source) >= model.images.size()) continue;
    // The first texture moved the pixels out, so a second one using the same picture would find it
    // empty and be skipped. If textures 0 and 1 share a picture, one Texture2D is made, and its
    // fallback name counts from texture 0.
    if (ofImage[source] != nullptr) {
      textures[i] = ofImage[source];
      continue;
    }
    auto& image = model.images[source];
    // Also catches pictures that DecodeViewImages passed over; the texture is left out and the
    // file still loads.
    if (image.image.empty() || image.bits != 8 || (image.component != 3 && image.component != 4)) continue;
    Image pixels;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.format = image.component == 3 ? TextureFormat::RGB24 : TextureFormat::RGBA32;
    // The size must agree with the width, height and format, since row positions are computed from
    // them.
    if (image.image.size() != pixels.RowBytes() * static_cast<std::size_t>(pixels.height)) continue;
    pixels.pixels = std::move(image.image);
    // glTF pictures run top-down and their texture coordinates are flipped on reading; the engine's rows
    // run bottom-up.
    const std::size_t row = pixels.RowBytes();
    for (int y = 0; y < pixels.height / 2; ++y) {
      std::swap_ranges(pixels.pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                       pixels.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                       pixels.pixels.begin() + static_cast<std::ptrdiff_t>((pixels.height - 1 - y) * row));
    }
    auto texture = std::make_unique<Texture2D>(std::move(pixels));
    // The picture's name comes first, then the texture's, then a numbered one.
    texture->SetName(PartName(image.name.empty() ? model.textures[i].name : image.name, "Texture", i));
    textures[i] = texture.get();
    ofImage[source] = texture.get();
    parts.push_back(std::move(texture));
  }

  std::vector<Material*> materials(model.materials.size(), nullptr);
  for (std::size_t i = 0; i < model.materials.size(); ++i) {
    const auto& source = model.materials[i];
    auto material = std::make_unique<Material>(PartName(source.name, "Material", i));
    const auto& factor = source.pbrMetallicRoughness.baseColorFactor;
    if (factor.size() == 4) {
      const std::string what = file.name + " material \"" + material->Name() + "\" colour";
      material->color = engine::Color(ToFloat(factor[0], what), ToFloat(factor[1], what),
                                      ToFloat(factor[2], what), ToFloat(factor[3], what));
    }
    const int texture = source.pbrMetallicRoughness.baseColorTexture.index;
    // The index is -1 when the material has no texture. With a missing or skipped texture the
    // material still gets its colour.
    if (texture >= 0 && static_cast<std::size_t>(texture) < textures.size() && textures[texture] != nullptr) {
      material->mainTexture = textures[texture];
    }
    materials[i] = material.get();
    parts.push_back(std::move(material));
  }

  // Indexed like the glTF meshes, so nodes can look them up. One glTF mesh may give several Mesh
  // objects, one for each primitive kept.
  std::vector<std::vector<Model::Primitive>> meshes(model.meshes.size());
  for (std::size_t i = 0; i < model.meshes.size(); ++i) {
    const auto& source = model.meshes[i];
    const std::string name = PartName(source.name, "Mesh", i);
    for (std::size_t p = 0; p < source.primitives.size(); ++p) {
      const auto& primitive = source.primitives[p];
      // tinygltf uses -1 for a mode that was not set, and the glTF default is triangles.
      if (primitive.mode != kTriangles && primitive.mode != -1) continue;
      auto mesh = ReadPrimitive(model, primitive, file.name + " mesh \"" + name + "\"");
      // Numbered by place in the glTF mesh, skipped primitives included: if the middle one of
      // three is made of lines, the names are "Body 0" and "Body 2".
      mesh->SetName(source.primitives.size() == 1 ? name : name + " " + std::to_string(p));
      Model::Primitive drawn;
      drawn.mesh = mesh.get();
      if (primitive.material >= 0 && static_cast<std::size_t>(primitive.material) < materials.size()) {
        drawn.material = materials[primitive.material];
      }
      meshes[i].push_back(drawn);
      parts.push_back(std::move(mesh));
    }
  }

  // Nodes keep their glTF index, because children and roots are stored as indices. Sizing the list
  // once also keeps the `node` reference below valid.
  modelAsset->nodes.resize(model.nodes.size());
  // Used only when the file has no usable scene, to find the nodes without a parent.
  std::vector<bool> isChild(model.nodes.size(), false);
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const auto& source = model.nodes[i];
    Model::Node& node = modelAsset->nodes[i];
    node.name = PartName(source.name, "Node", i);
    ReadNodeTransform(source, node, file.name + " node \"" + node.name + "\"");
    if (source.mesh >= 0 && static_cast<std::size_t>(source.mesh) < meshes.size())
      node.primitives = meshes[source.mesh];
    for (int child : source.children) {
      if (child >= 0 && static_cast<std::size_t>(child) < model.nodes.size()) {
        node.children.push_back(child);
        isChild[child] = true;
      }
    }
  }
  // defaultScene is negative when the file names none; the first scene is taken then.
  const int sceneIndex = model.defaultScene >= 0 ? model.defaultScene : 0;
  if (static_cast<std::size_t>(sceneIndex) < model.scenes.size()) {
    for (int root : model.scenes[sceneIndex].nodes) {
      if (root >= 0 && static_cast<std::size_t>(root) < model.nodes.size()) modelAsset->roots.push_back(root);
    }
  } else {
    // With no such scene, each node that no other lists as a child becomes a root: if node 0 has
    // children 1 and 2 and node 3 stands alone, the roots are 0 and 3.
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
      if (!isChild[i]) modelAsset->roots.push_back(static_cast<int>(i));
    }
  }

  // Checked here because children and roots are complete only now.
  if (modelAsset->Depth() > kMaxObjectDepth) {
    throw std::runtime_error("the nodes nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  }

  // The main resource has to be first in the result, yet the model is finished last, which is why
  // the parts were collected separately.
  out.push_back(std::move(modelAsset));
  // Moving the owners leaves the objects where they are, so the pointers the model and the
  // materials were given stay valid.
  for (auto& part : parts) out.push_back(std::move(part));
  return out;
}

}  // namespace assets
