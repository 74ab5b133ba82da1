#include "platform/assets/archive_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "platform/assets/builtin_resources.h"
#include "platform/assets/byte_buffers.h"
#include "platform/assets/component_registry.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/mesh.h"
#include "platform/assets/model.h"
#include "platform/assets/model_tables.h"
#include "platform/engine/engine.h"
#include "platform/engine/json_numbers.h"
#include "platform/engine/json_record.h"
#include "platform/engine/transform.h"
#include "platform/engine/worker_pool.h"
#include "platform/io/requests.h"

namespace assets {

namespace {

// Format 2 archives may carry models in the engine's own layout; format 1 ones are read as they are.
constexpr int kOldestFormat = 1;
constexpr int kFormatVersion = 2;
constexpr std::string_view kBuiltinPrefix = "builtin:";
const std::set<std::string, std::less<>> kObjectKeys = {"name",       "active",   "layer",   "tag",
                                                        "position",   "rotation", "euler",   "scale",
                                                        "components", "model",    "children"};

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Archives are large and read whole, so the file is read straight into a buffer of its size, in one call on
// the path the file service maps to, and never zeroed first; a file that grows meanwhile is read on to its
// end, one that shrinks is what was read. The entries view this buffer, which nothing changes; it comes
// from `buffers`, and goes back there once nothing views it.
struct FileBytes {
  std::shared_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};

FileBytes ReadWholeFile(const std::filesystem::path& path, ByteBufferPool& buffers) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) throw ArchiveError("cannot open the file: " + std::string(std::strerror(errno)));
  struct stat info {};
  std::size_t capacity = 1 << 16;
  if (::fstat(::fileno(file.get()), &info) == 0 && info.st_size > 0) {
    if (static_cast<std::uint64_t>(info.st_size) > kMaxArchiveBytes)
      throw ArchiveError("the file is larger than any archive may be");
    capacity = static_cast<std::size_t>(info.st_size) + 1;  // one more, to see whether it grew
  }
  FileBytes bytes{buffers.Take(capacity), 0};
  for (;;) {
    bytes.size += std::fread(bytes.data.get() + bytes.size, 1, capacity - bytes.size, file.get());
    if (bytes.size < capacity) break;
    if (capacity > kMaxArchiveBytes) throw ArchiveError("the file is larger than any archive may be");
    std::shared_ptr<std::uint8_t[]> larger = buffers.Take(capacity * 2);
    std::memcpy(larger.get(), bytes.data.get(), bytes.size);
    bytes.data = std::move(larger);
    capacity *= 2;
  }
  if (std::ferror(file.get()))
    throw ArchiveError("cannot read the file: " + std::string(std::strerror(errno)));
  return bytes;
}

engine::JsonValue ParseManifest(const ArchiveContents& contents) {
  const auto& manifestBytes = contents.entries.at(kManifestName);
  const std::string_view text(reinterpret_cast<const char*>(manifestBytes.data()), manifestBytes.size());
  if (engine::JsonNestsDeeperThan(text)) {
    throw ArchiveError("manifest.json nests deeper than " + std::to_string(engine::kMaxJsonDepth) +
                       " levels");
  }
  std::optional<engine::JsonValue> manifest;
  try {
    manifest = engine::ParseJson(text);
  } catch (const engine::JsonError& e) {
    throw ArchiveError(std::string("manifest.json is not valid JSON: ") + e.what());
  }
  if (!manifest || !manifest->IsObject()) throw ArchiveError("manifest.json holds no object");
  std::int64_t format = 0;
  if (const engine::JsonValue* given = manifest->Find("format");
      given == nullptr || !engine::ReadJsonInteger(*given, kOldestFormat, kFormatVersion, format).empty()) {
    throw ArchiveError("manifest.json: \"format\" must be " + std::to_string(kOldestFormat) + " to " +
                       std::to_string(kFormatVersion));
  }
  if (const engine::JsonValue* templates = manifest->Find("templates");
      templates == nullptr || !templates->IsArray()) {
    throw ArchiveError("manifest.json: \"templates\" must be an array");
  }
  return std::move(*manifest);
}

}  // namespace

struct PreparedArchive::Parts {
  ArchiveContents contents;
  engine::JsonValue manifest;
  std::exception_ptr manifestProblem;
  // The resources of each model file read from its tables, with the pixels of their pictures; a file whose
  // tables did not read is missing and read again, with its problem, where a template names it.
  struct Tables {
    std::vector<std::unique_ptr<engine::Object>> objects;
    std::size_t pixels = 0;
    // The checks of the elements the meshes view, shared with the workers; none once they passed.
    std::shared_ptr<ElementChecks> checks;
  };
  std::map<std::string, Tables, std::less<>> tables;
  // Until the checksums are compared; then what they found.
  std::shared_ptr<ChecksumCheck> check;
  std::exception_ptr checksumProblem;

  void FinishCheck() {
    if (!check) return;
    try {
      check->Finish();
    } catch (...) {
      checksumProblem = std::current_exception();
    }
    check.reset();
  }
  // Finishes the elements' checks of every model here; one whose elements are out of range is dropped, to
  // be read again, with its problem, where a template names it.
  void FinishElementChecks() {
    for (auto file = tables.begin(); file != tables.end();) {
      bool passed = true;
      if (file->second.checks) {
        try {
          file->second.checks->Finish();
        } catch (const std::runtime_error&) {
          passed = false;
        }
        file->second.checks.reset();
      }
      file = passed ? std::next(file) : tables.erase(file);
    }
  }
};

PreparedArchive::PreparedArchive() : parts_(std::make_unique<Parts>()) {}
PreparedArchive::PreparedArchive(PreparedArchive&&) noexcept = default;
PreparedArchive& PreparedArchive::operator=(PreparedArchive&&) noexcept = default;
PreparedArchive::~PreparedArchive() = default;

// Builds the templates of one archive from its manifest.
class ArchiveBuilder : public TemplateScope {
 public:
  ArchiveBuilder(engine::Engine& engine, AssetArchive& archive, PreparedArchive::Parts& prepared)
      : engine_(engine), archive_(archive), prepared_(prepared) {}

  void Build() {
    if (prepared_.manifestProblem) std::rethrow_exception(prepared_.manifestProblem);
    std::set<std::string, std::less<>> names;
    for (const engine::JsonValue& entry : prepared_.manifest.Find("templates")->items) {
      const engine::JsonValue* name = entry.Find("name");
      if (name == nullptr || !name->IsString() || name->text.empty()) {
        throw ArchiveError("manifest.json: every template is an object with a non-empty \"name\"");
      }
      name_ = name->text;
      if (!names.insert(name_).second)
        throw ArchiveError("manifest.json: template \"" + name_ + "\" appears twice");
      deferred_.clear();
      std::unique_ptr<engine::SceneObject> root = engine_.CreateTemplate(name_);
      root_ = root.get();
      BuildObject(entry, *root_, "", 1);
      // Deferred work may add more (a reference resolved inside another), so run until none is left.
      for (std::size_t i = 0; i < deferred_.size(); ++i) deferred_[i]();
      archive_.templates_.push_back(std::move(root));
    }
  }

  engine::Engine& GetEngine() const override { return engine_; }
  const std::string& TemplateName() const override { return name_; }

  engine::SceneObject* FindObject(std::string_view path) const override {
    engine::SceneObject* at = root_;
    if (path.empty()) return at;
    for (const std::string& part : SplitPath(path)) {
      engine::SceneObject* next = nullptr;
      for (const auto& child : at->Children()) {
        if (child->Name() == part) {
          next = child.get();
          break;
        }
      }
      if (next == nullptr) return nullptr;
      at = next;
    }
    return at;
  }

  engine::Object* FindResource(std::string_view name) override {
    if (name.substr(0, kBuiltinPrefix.size()) == kBuiltinPrefix) {
      return engine_.Service<BuiltinResources>().Find(name.substr(kBuiltinPrefix.size()));
    }
    const std::size_t hash = name.find('#');
    const std::string file(name.substr(0, hash));
    auto loaded = archive_.resources_.find(file);
    if (loaded == archive_.resources_.end()) {
      // A model packed in the engine's own layout stands for its file.
      if (auto tables = archive_.contents_.entries.find(file + std::string(kModelTablesSuffix));
          tables != archive_.contents_.entries.end()) {
        std::vector<std::unique_ptr<engine::Object>> objects;
        // Read while the archive was prepared, unless that failed or its pictures are more than this
        // load may still decode: then read here, which says why it does not load.
        if (auto read = prepared_.tables.find(file);
            read != prepared_.tables.end() && read->second.pixels <= pixels_.Left()) {
          pixels_ = PixelBudget(pixels_.Left() - read->second.pixels);
          objects = std::move(read->second.objects);
          // Their elements are checked on the workers meanwhile, and before the archive is kept.
          if (read->second.checks) elementChecks_.push_back(std::move(read->second.checks));
          prepared_.tables.erase(read);
        } else {
          try {
            // The meshes view their arrays in the archive's bytes (see ArchiveStore::Load).
            objects = ReadModelTables(tables->second, file, &pixels_, tables->second.Owner());
          } catch (const std::exception& e) {
            throw TemplateLoadError("\"" + tables->first + "\" does not load: " + e.what());
          }
        }
        // The tables are built into objects, and read again only when the archive is built again (see
        // ArchiveStore::Load).
        loaded = archive_.resources_.emplace(file, std::move(objects)).first;
        return Part(loaded->second, name, hash);
      }
      auto entry = archive_.contents_.entries.find(file);
      if (entry == archive_.contents_.entries.end()) return nullptr;
      const ResourceLoader* loader = engine_.Service<ComponentRegistry>().FindResourceLoader(file);
      if (loader == nullptr)
        throw TemplateLoadError("no loader is registered for files like \"" + file + "\"");
      const AssetArchive* archive = &archive_;
      ResourceFile resource{engine_, file, entry->second,
                            [archive](std::string_view sibling) {
                              auto it = archive->contents_.entries.find(sibling);
                              return it == archive->contents_.entries.end() ? std::vector<std::uint8_t>()
                                                                            : it->second.ToVector();
                            },
                            &pixels_};
      std::vector<std::unique_ptr<engine::Object>> objects;
      try {
        objects = (*loader)(resource);
      } catch (const std::exception& e) {
        throw TemplateLoadError("\"" + file + "\" does not load: " + e.what());
      }
      if (objects.empty() || !objects.front()) throw TemplateLoadError("\"" + file + "\" gave no resource");
      if (objects.front()->Name().empty()) objects.front()->SetName(file);
      loaded = archive_.resources_.emplace(file, std::move(objects)).first;
    }
    return Part(loaded->second, name, hash);
  }

  void AfterHierarchy(std::function<void()> action) override { deferred_.push_back(std::move(action)); }

  // Whether the elements of every model the templates took from the prepared ones are in range.
  bool ElementsInRange() {
    for (const auto& checks : elementChecks_) {
      try {
        checks->Finish();
      } catch (const std::runtime_error&) {
        return false;
      }
    }
    return true;
  }

 private:
  // The main resource of a file, or the part its name asks for after the "#".
  static engine::Object* Part(const std::vector<std::unique_ptr<engine::Object>>& objects,
                              std::string_view name, std::size_t hash) {
    if (hash == std::string_view::npos) return objects.front().get();
    const std::string_view part = name.substr(hash + 1);
    for (std::size_t i = 1; i < objects.size(); ++i) {
      if (objects[i]->Name() == part) return objects[i].get();
    }
    return nullptr;
  }

  [[noreturn]] void Fail(const std::string& path, const std::string& problem) const {
    throw TemplateLoadError("template \"" + name_ + "\", object \"" + (path.empty() ? "." : path) +
                            "\": " + problem);
  }

  template <std::size_t N>
  std::array<float, N> Numbers(const engine::JsonValue& value, const std::string& path,
                               const char* key) const {
    if (!value.IsArray() || value.items.size() != N) {
      Fail(path, std::string("\"") + key + "\" must be an array of " + std::to_string(N) + " numbers");
    }
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      if (const std::string problem = engine::ReadJsonFloat(value.items[i], out[i]); !problem.empty())
        Fail(path, std::string("\"") + key + "\"[" + std::to_string(i) + "]: " + problem);
    }
    return out;
  }

  // `depth` counts the template's root as 1.
  void BuildObject(const engine::JsonValue& json, engine::SceneObject& object, const std::string& path,
                   std::size_t depth) {
    for (const std::string& key : json.keys) {
      if (!kObjectKeys.count(key)) Fail(path, "unknown key \"" + key + "\"");
    }
    engine::Transform& transform = object.GetTransform();
    if (const engine::JsonValue* position = json.Find("position")) {
      const auto p = Numbers<3>(*position, path, "position");
      transform.SetLocalPosition({p[0], p[1], p[2]});
    }
    if (const engine::JsonValue* rotation = json.Find("rotation")) {
      const auto q = Numbers<4>(*rotation, path, "rotation");
      transform.SetLocalRotation(engine::Quaternion(q[3], q[0], q[1], q[2]));
    } else if (const engine::JsonValue* euler = json.Find("euler")) {
      const auto e = Numbers<3>(*euler, path, "euler");
      transform.SetLocalEulerAngles({e[0], e[1], e[2]});
    }
    if (const engine::JsonValue* scale = json.Find("scale")) {
      const auto s = Numbers<3>(*scale, path, "scale");
      transform.SetLocalScale({s[0], s[1], s[2]});
    }
    if (const engine::JsonValue* given = json.Find("layer")) {
      std::int64_t layer = 0;
      if (const std::string problem = engine::ReadJsonInteger(*given, 0, 31, layer); !problem.empty())
        Fail(path, "\"layer\": " + problem);
      object.SetLayer(static_cast<int>(layer));
    }
    if (const engine::JsonValue* tag = json.Find("tag")) {
      if (!tag->IsString()) Fail(path, "\"tag\" must be a string");
      object.SetTag(tag->text);
    }
    if (const engine::JsonValue* given = json.Find("model")) {
      if (!given->IsString()) Fail(path, "\"model\" must be the name of a glTF file of the archive");
      const std::string& file = given->text;
      engine::Object* resource = nullptr;
      try {
        resource = FindResource(file);
      } catch (const std::exception& e) {
        Fail(path, std::string("model: ") + e.what());
      }
      if (resource == nullptr) Fail(path, "model: the archive has no file \"" + file + "\"");
      const auto* model = dynamic_cast<const Model*>(resource);
      if (model == nullptr) Fail(path, "model: \"" + file + "\" is not a glTF model");
      const ModelBuilder& build = engine_.Service<ComponentRegistry>().GetModelBuilder();
      if (!build) Fail(path, "model: no module that draws models is registered");
      build(*model, object);
    }
    if (const engine::JsonValue* children = json.Find("children")) {
      if (!children->IsArray()) Fail(path, "\"children\" must be an array");
      if (depth >= kMaxObjectDepth && !children->items.empty()) {
        Fail(path, "objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels");
      }
      for (const engine::JsonValue& child : children->items) {
        const engine::JsonValue* name = child.Find("name");
        if (name == nullptr || !name->IsString()) Fail(path, "every child is an object with a \"name\"");
        const std::string& childName = name->text;
        if (childName.empty() || childName.find('/') != std::string::npos) {
          Fail(path, "child name \"" + childName + "\" must be non-empty and hold no \"/\"");
        }
        // Made empty under its parent, so nothing of it ever runs in a scene.
        engine::SceneObject& made = engine_.CreateObject(childName, &object.GetTransform());
        BuildObject(child, made, path.empty() ? childName : path + "/" + childName, depth + 1);
      }
    }
    if (const engine::JsonValue* components = json.Find("components")) {
      if (!components->IsArray()) Fail(path, "\"components\" must be an array");
      const ComponentRegistry& registry = engine_.Service<ComponentRegistry>();
      for (const engine::JsonValue& entry : components->items) {
        const engine::JsonValue* type = entry.Find("type");
        if (type == nullptr || !type->IsString()) Fail(path, "every component is an object with a \"type\"");
        const std::string& typeName = type->text;
        const ComponentType* registered = registry.Find(typeName);
        if (registered == nullptr) Fail(path, "unknown component type \"" + typeName + "\"");
        static const engine::JsonValue kNoFields = [] {
          engine::JsonValue none;
          none.kind = engine::JsonValue::Kind::kObject;
          return none;
        }();
        const engine::JsonValue* given = entry.Find("fields");
        const engine::JsonValue& fields = given != nullptr ? *given : kNoFields;
        if (!fields.IsObject()) Fail(path, "component " + typeName + ": \"fields\" must be an object");
        engine::Component* component =
            object.AddComponent(registered->make(), registered->clone, registered->visitFields);
        auto reader = std::make_unique<FieldReader>(*this, path, typeName, fields);
        if (registered->readFields) registered->readFields(*component, *reader);
        for (const std::string& unread : reader->UnreadFields()) {
          archive_.warnings_.push_back("template \"" + name_ + "\", object \"" + (path.empty() ? "." : path) +
                                       "\", component " + typeName + ": no field \"" + unread + "\"");
        }
      }
    }
    // Last, so the object's parts are built while it is still active.
    if (const engine::JsonValue* active = json.Find("active")) {
      if (!active->IsBoolean()) Fail(path, "\"active\" must be true or false");
      object.SetActive(active->boolean);
    }
  }

  engine::Engine& engine_;
  AssetArchive& archive_;
  PreparedArchive::Parts& prepared_;
  std::string name_;
  engine::SceneObject* root_ = nullptr;
  std::vector<std::function<void()>> deferred_;
  std::vector<std::shared_ptr<ElementChecks>> elementChecks_;
  PixelBudget pixels_{kMaxArchivePixels};
};

AssetArchive::~AssetArchive() {
  // Templates go first: their components may hold handles to the resources.
  templates_.clear();
  resources_.clear();
}

engine::SceneObject* AssetArchive::Template(std::string_view name) const {
  for (const auto& t : templates_) {
    if (t->Name() == name) return t.get();
  }
  return nullptr;
}

std::vector<std::string> AssetArchive::TemplateNames() const {
  std::vector<std::string> names;
  for (const auto& t : templates_) names.push_back(t->Name());
  return names;
}

engine::Object* AssetArchive::Resource(std::string_view name) const {
  const std::size_t hash = name.find('#');
  auto it = resources_.find(name.substr(0, hash));
  if (it == resources_.end()) return nullptr;
  if (hash == std::string_view::npos) return it->second.front().get();
  for (std::size_t i = 1; i < it->second.size(); ++i) {
    if (it->second[i]->Name() == name.substr(hash + 1)) return it->second[i].get();
  }
  return nullptr;
}

ArchiveStore::ArchiveStore(engine::Engine& engine) : engine_(engine) {}

ArchiveStore::~ArchiveStore() {
  UnloadAll();
}

// Checksums left for later, and the elements of the arrays that meshes of model tables view, are checked by
// the caller of FinishCheck and of FinishElementChecks (or ArchiveBuilder::ElementsInRange), with a worker
// helping meanwhile for a large archive. Reading treats every entry as
// untrusted bytes, so a corrupt one cannot do harm before it is refused.
PreparedArchive ArchiveStore::StartPreparing(ArchiveContents contents, engine::WorkerPool& workers) {
  PreparedArchive prepared;
  PreparedArchive::Parts& parts = *prepared.parts_;
  std::size_t checkedBytes = 0;
  for (const UncheckedEntry& entry : contents.unchecked) checkedBytes += entry.bytes.size();
  parts.check = std::make_shared<ChecksumCheck>(std::move(contents.unchecked));
  parts.contents = std::move(contents);
  // A worker helps with the checks only when there are many bytes to check: waking one costs the caller
  // 0.1 to 0.3 ms on a busy machine, where the woken worker often takes the caller's own core, about what
  // checking 2 MB costs. It holds the checks weakly, so a worker that comes to its job only once the answer
  // is known finds nothing to do, and the bytes they read never wait for it.
  constexpr std::size_t kBytesWorthAWorker = std::size_t{8} << 20;
  std::weak_ptr<ChecksumCheck> checksums = parts.check;
  std::vector<std::weak_ptr<ElementChecks>> elements;
  const auto help = [&] {
    if (checkedBytes < kBytesWorthAWorker) return;
    workers.Submit([checksums = std::move(checksums), elements = std::move(elements)] {
      // The elements first: the caller begins with the checksums.
      for (const auto& weak : elements) {
        if (const auto shared = weak.lock()) shared->Help();
      }
      if (const auto shared = checksums.lock()) shared->Help();
    });
  };
  try {
    parts.manifest = ParseManifest(parts.contents);
  } catch (...) {
    parts.manifestProblem = std::current_exception();
    help();
    return prepared;
  }
  // The tables of every model, read before any template names them. Their pictures share one budget
  // here, so an archive cannot make this step decode more than a load may; they are charged again when a
  // template takes them.
  PixelBudget pixels(kMaxArchivePixels);
  for (const auto& [entry, bytes] : parts.contents.entries) {
    if (!entry.ends_with(kModelTablesSuffix)) continue;
    const std::string file = entry.substr(0, entry.size() - kModelTablesSuffix.size());
    const std::size_t before = pixels.Left();
    try {
      // The meshes view their arrays in the archive's bytes (see ArchiveStore::Load); a worker checks
      // their elements, with the checksums.
      auto checks = std::make_shared<ElementChecks>();
      auto objects = ReadModelTables(bytes, file, &pixels, bytes.Owner(), checks.get());
      if (checks->Empty())
        checks.reset();
      else
        elements.push_back(checks);
      checkedBytes += bytes.size();
      parts.tables[file] = {std::move(objects), before - pixels.Left(), std::move(checks)};
    } catch (const std::exception&) {
      pixels = PixelBudget(before);
    }
  }
  help();
  return prepared;
}

PreparedArchive ArchiveStore::Prepare(ArchiveContents contents, engine::WorkerPool& workers) {
  PreparedArchive prepared = StartPreparing(std::move(contents), workers);
  prepared.parts_->FinishCheck();
  prepared.parts_->FinishElementChecks();
  return prepared;
}

AssetArchive& ArchiveStore::Load(ArchiveContents contents, std::string source) {
  // Here the checks are finished after the templates are built, so a worker may help meanwhile.
  return Load(StartPreparing(std::move(contents), engine_.Workers()), std::move(source));
}

AssetArchive& ArchiveStore::Load(PreparedArchive prepared, std::string source) {
  std::unique_ptr<AssetArchive> archive(new AssetArchive());
  archive->source_ = std::move(source);
  archive->SetName(archive->source_);
  PreparedArchive::Parts& parts = *prepared.parts_;
  archive->contents_ = std::move(parts.contents);
  const std::size_t zipSize = archive->contents_.zipSize;
  // The archive is kept only when its checksums match and the elements of the models its templates took
  // are in range; a template that does not build is the first problem. Nothing of a template runs before
  // this returns, and what reads a mesh's elements while one is built (a collider's copy) never trusts its
  // indices, so elements out of range do no harm before the archive is refused.
  ArchiveBuilder builder(engine_, *archive, parts);
  builder.Build();
  parts.FinishCheck();
  if (!builder.ElementsInRange()) {
    // Built again from the entries, with the models taken from the prepared ones read where the templates
    // name them, so the first whose elements are out of range is refused with the error, naming where it
    // is used, that a prepared archive gives.
    std::unique_ptr<AssetArchive> again(new AssetArchive());
    again->source_ = archive->source_;
    again->contents_ = std::move(archive->contents_);
    archive.reset();
    ArchiveBuilder(engine_, *again, parts).Build();
    throw TemplateLoadError("a model's elements are out of range");  // the build above names which
  }
  if (parts.checksumProblem) std::rethrow_exception(parts.checksumProblem);
  // Meshes read from model tables view their arrays in the archive's bytes, and so keep all of them. Where
  // they would keep much that nothing uses (pictures decoded already, files no template names), they take
  // copies of their own instead and the bytes go.
  std::vector<Mesh*> viewing;
  std::size_t viewed = 0;
  const auto viewedBytes = [](const auto& array) {
    return array.IsView() ? array.size() * sizeof(array[0]) : 0;
  };
  for (const auto& [file, objects] : archive->resources_) {
    for (const auto& object : objects) {
      auto* mesh = dynamic_cast<Mesh*>(object.get());
      if (mesh == nullptr || !mesh->vertices.IsView()) continue;
      viewing.push_back(mesh);
      viewed += viewedBytes(mesh->vertices) + viewedBytes(mesh->normals) + viewedBytes(mesh->uv) +
                viewedBytes(mesh->indices);
    }
  }
  if (viewed < zipSize / 4 * 3) {
    for (Mesh* mesh : viewing) {
      mesh->vertices.Edit();
      mesh->normals.Edit();
      mesh->uv.Edit();
      mesh->indices.Edit();
    }
  }
  // Everything the templates use is built into resources now; the packed bytes are not needed again.
  archive->contents_.entries.clear();
  for (const std::string& warning : archive->warnings_)
    engine_.GetLog().Warning(archive->source_ + ": " + warning);
  archives_.push_back(std::move(archive));
  return *archives_.back();
}

AssetArchive& ArchiveStore::LoadFromMemory(std::span<const std::uint8_t> zipBytes, std::string source) {
  return Load(ReadArchiveContents(zipBytes, Checksums::Later), std::move(source));
}

ArchiveContents ArchiveStore::ReadFile(std::string_view path, Checksums checksums) {
  FileBytes file = ReadWholeFile(engine_.Files().Resolve(path), fileBuffers_);
  const std::span<const std::uint8_t> bytes(file.data.get(), file.size);
  return ReadArchiveContents(std::move(file.data), bytes, checksums);
}

AssetArchive* ArchiveStore::LoadFromFile(std::string_view path) {
  try {
    if (!engine_.Files().FileExists(path)) {
      engine_.GetLog().Error("asset archive \"" + std::string(path) + "\": no such file");
      return nullptr;
    }
    return &Load(ReadFile(path, Checksums::Later), std::string(path));
  } catch (const std::exception& e) {
    engine_.GetLog().Error("asset archive \"" + std::string(path) + "\" does not load: " + e.what());
    return nullptr;
  }
}

void ArchiveStore::Unload(const AssetArchive& archive) {
  std::erase_if(archives_, [&](const std::unique_ptr<AssetArchive>& a) { return a.get() == &archive; });
}

void ArchiveStore::UnloadAll() {
  archives_.clear();
}

std::vector<AssetArchive*> ArchiveStore::Archives() const {
  std::vector<AssetArchive*> out;
  for (const auto& a : archives_) out.push_back(a.get());
  return out;
}

std::shared_ptr<io::Request> ArchiveStore::Fetch(std::string url) {
  io::Requests& requests = engine_.Service<io::Requests>();
  // The store outlives the request threads: they are joined when the services shut down, before any goes.
  return requests.GetWith(std::move(url), [this, &requests](const std::string& url) {
    // A local file is read as the store reads one, without zeroing a buffer for it first. Where that fails
    // it is fetched as any location is, which tells why in the words a fetch uses.
    std::optional<ArchiveContents> local;
    if (!url.empty() && (url.starts_with("file://") || url.find("://") == std::string::npos)) {
      try {
        if (const std::string path = io::FileUrlToPath(url); engine_.Files().FileExists(path))
          local = ReadFile(path, Checksums::Verify);
      } catch (const std::exception&) {
        local.reset();
      }
    }
    io::Requests::Outcome outcome = local ? io::Requests::Outcome{} : requests.Attempt(url);
    // The zip is checked, unpacked and prepared here, off the main thread: only the templates are built on
    // the main thread. Its stored entries view the read bytes, which the contents keep.
    auto prepared = std::make_shared<PreparedArchive>();
    if (outcome.error == io::RequestError::None) {
      try {
        ArchiveContents contents =
            local ? std::move(*local) : ReadArchiveContents(std::move(outcome.fetched.bytes));
        *prepared = Prepare(std::move(contents), engine_.Workers());
      } catch (const std::exception& e) {
        outcome.error = io::RequestError::Data;
        outcome.text = url + ": " + e.what();
      }
    }
    outcome.complete = [this, prepared, url](io::Requests::Outcome& done) -> engine::Object* {
      done.fetched.bytes.clear();
      if (done.error != io::RequestError::None) return nullptr;
      try {
        return &Load(std::move(*prepared), io::FileUrlToPath(url));
      } catch (const std::exception& e) {
        done.error = io::RequestError::Data;
        done.text = url + ": " + e.what();
        return nullptr;
      }
    };
    return outcome;
  });
}

AssetArchive* ArchiveStore::FetchedArchive(const io::Request& request) {
  return dynamic_cast<AssetArchive*>(request.Result());
}

}  // namespace assets
