#pragma once
// The component types and resource file kinds that object templates of asset archives may use. Every module
// whose components can appear in a template registers them here, with how their fields are read; a module
// that owns a file kind (".wav", ...) registers a loader that turns the file's bytes into its resource.
//
//   auto& registry = engine.Service<assets::ComponentRegistry>();
//   // Fields read by the names of AudioSource::Fields; its clip, an engine::Ref<media::AudioClip>, is given
//   // in the manifest as "door.wav".
//   registry.Register<media::AudioSource>("AudioSource");
//   // What a field list cannot say is read after it.
//   registry.Register<physics::BoxCollider>("BoxCollider", [](physics::BoxCollider& c, assets::FieldReader&
//   read) {
//     bool enabled = c.Enabled();
//     read("enabled", enabled);
//     c.SetEnabled(enabled);
//   });
//   registry.RegisterResourceLoader(".wav", [](const assets::ResourceFile& file) { ... });

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/engine_service.h"
#include "platform/engine/event.h"
#include "platform/engine/fields.h"
#include "platform/engine/json_value.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"

namespace engine {
class Engine;
}

namespace assets {

// A template that cannot be built from its archive; the message names the template and, where there is
// one, the object, the component and the field.
class TemplateLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The template being built, as the field readers see it. Implemented by the archive loader.
class TemplateScope {
 public:
  virtual ~TemplateScope() = default;
  virtual engine::Engine& GetEngine() const = 0;
  virtual const std::string& TemplateName() const = 0;
  // An object of the template by a path of names joined by "/" below its root; "" is the root itself.
  virtual engine::SceneObject* FindObject(std::string_view path) const = 0;
  // A resource of the archive by file name, or a named part of one ("engine.glb#Cylinder"); none when the
  // archive has no such file or part. May load the file on first use, and throws TemplateLoadError when
  // its bytes cannot be read as that kind of file.
  virtual engine::Object* FindResource(std::string_view name) = 0;
  // Runs once every object of the template exists, so references may point at objects defined later.
  virtual void AfterHierarchy(std::function<void()> action) = 0;
};

// Reads one component's fields from its entry of the manifest, by field name.
//
// Field types: bool, integers, float, double, std::string, Vector2/3/4 and Quaternion (JSON arrays of
// numbers), Color (an array of 3 or 4 numbers from 0 to 1), std::vector of those, engine::Ref<T> and
// std::vector<engine::Ref<T>>, and events (engine::EventBase). A Ref to a scene object or a component is a
// path of names inside the template ("" the root, "Model/Door"), resolved once the template's hierarchy
// exists; the component is the first of type T on that object. A Ref to anything else is a resource, named
// by its file in the archive. An event is an array of bindings
// {"target": path, "component": registered type name (optional), "operation": name, "argument": value
// (optional), "dynamic": true (optional: pass the event's own argument)}.
// A field the manifest leaves out keeps the component's default value.
class FieldReader {
 public:
  FieldReader(TemplateScope& scope, std::string objectPath, std::string componentType,
              const engine::JsonValue& fields);

  template <class T>
  void operator()(std::string_view name, T& field) {
    const engine::JsonValue* value = Find(name);
    if (value == nullptr) return;
    Read(name, *value, field);
  }
  // Run-time state of a field list: never read from a template.
  template <class T>
  void operator()(std::string_view, engine::StateField<T>) {}

  engine::Engine& GetEngine() const { return scope_.GetEngine(); }
  TemplateScope& Scope() const { return scope_; }
  // The component's whole "fields" object, for readers with unusual fields.
  const engine::JsonValue& Fields() const { return fields_; }
  // The field names the manifest gives that no reader asked for.
  std::vector<std::string> UnreadFields() const;
  // Throws a TemplateLoadError naming the template, the object, the component and the field.
  [[noreturn]] void Fail(std::string_view field, std::string_view problem) const;

 private:
  const engine::JsonValue* Find(std::string_view name);

  void Read(std::string_view name, const engine::JsonValue& value, bool& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, std::string& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, float& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, double& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, engine::Vector2& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, engine::Vector3& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, engine::Vector4& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, engine::Quaternion& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, engine::Color& field) const;
  void Read(std::string_view name, const engine::JsonValue& value, engine::EventBase& field);
  std::int64_t ReadInteger(std::string_view name, const engine::JsonValue& value, std::int64_t min,
                           std::int64_t max) const;

  template <class T>
  requires std::is_integral_v<T> &&
      (!std::is_same_v<T, bool>)void Read(std::string_view name, const engine::JsonValue& value,
                                          T& field) const {
    constexpr std::int64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) >
                                          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                                      ? std::numeric_limits<std::int64_t>::max()
                                      : static_cast<std::int64_t>(std::numeric_limits<T>::max());
    field = static_cast<T>(
        ReadInteger(name, value, static_cast<std::int64_t>(std::numeric_limits<T>::min()), kMax));
  }
  template <class T>
  requires std::is_enum_v<T>
  void Read(std::string_view name, const engine::JsonValue& value, T& field) const {
    field = static_cast<T>(ReadInteger(name, value, std::numeric_limits<std::int64_t>::min(),
                                       std::numeric_limits<std::int64_t>::max()));
  }
  template <class T>
  void Read(std::string_view name, const engine::JsonValue& value, std::vector<T>& field) {
    if (!value.IsArray()) Fail(name, "expected an array, got " + engine::JsonTypeName(value));
    std::vector<T> items(value.items.size());
    for (std::size_t i = 0; i < value.items.size(); ++i) {
      Read(std::string(name) + "[" + std::to_string(i) + "]", value.items[i], items[i]);
    }
    field = std::move(items);
  }
  template <class T>
  void Read(std::string_view name, const engine::JsonValue& value, engine::Ref<T>& field) {
    if (!value.IsString()) Fail(name, "expected a string, got " + engine::JsonTypeName(value));
    const std::string& text = value.text;
    if constexpr (std::is_base_of_v<engine::Component, T> || std::is_same_v<engine::SceneObject, T>) {
      // Aimed at the component through a pointer that outlives this reader: the template keeps it.
      engine::Ref<T>* target = &field;
      DeferObjectReference(
          name, text,
          [target](engine::SceneObject& object) -> bool {
            if constexpr (std::is_same_v<engine::SceneObject, T>) {
              *target = &object;
              return true;
            } else {
              T* component = object.GetComponent<T>();
              *target = component;
              return component != nullptr;
            }
          },
          engine::TypeName(typeid(T)));
    } else {
      engine::Object* resource = ResourceOrFail(name, text);
      T* typed = dynamic_cast<T*>(resource);
      if (typed == nullptr) {
        Fail(name, "resource \"" + text + "\" is a " + engine::TypeName(typeid(*resource)) + ", not a " +
                       engine::TypeName(typeid(T)));
      }
      field = typed;
    }
  }

  engine::Object* ResourceOrFail(std::string_view field, const std::string& name);
  void DeferObjectReference(std::string_view field, const std::string& path,
                            std::function<bool(engine::SceneObject&)> assign, std::string wanted);

  TemplateScope& scope_;
  std::string objectPath_;
  std::string componentType_;
  const engine::JsonValue& fields_;
  std::vector<std::string> read_;
};

// How to make and fill one component type of a template.
struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<engine::Component>()> make;
  // Copies a component of this type when a template is copied; none for types that cannot be copied.
  std::unique_ptr<engine::Component> (*clone)(const engine::Component&) = nullptr;
  std::function<void(engine::Component&, FieldReader&)> readFields;
  // Walks the type's field list when it has one, so copies re-aim its references.
  engine::VisitFieldsFn visitFields = nullptr;
  // Finds a component of this type on an object, for event bindings aimed at a component.
  std::function<engine::Component*(const engine::SceneObject&)> find;
};

// One file of an archive handed to a resource loader; the bytes live as long as the call.
class PixelBudget;

struct ResourceFile {
  engine::Engine& engine;
  std::string name;
  std::span<const std::uint8_t> bytes;
  // Another file of the same archive, for formats that refer to side files (a .gltf's buffers and
  // images); empty when the archive has no such file.
  std::function<std::vector<std::uint8_t>(std::string_view name)> readSibling;
  // What the archive may still decode in pictures; loaders that decode pictures pass it to DecodeImage.
  PixelBudget* pixels = nullptr;
};

// The resources one file gives: the main one first (named like the file), then any named parts, found as
// "file#part". Loaders throw (any std::exception) for bytes they cannot read.
using ResourceLoader = std::function<std::vector<std::unique_ptr<engine::Object>>(const ResourceFile&)>;

class Model;

// Makes the scene objects that draw a template object's "model" under that object.
using ModelBuilder = std::function<void(const Model& model, engine::SceneObject& object)>;

// Per engine: reach it with `engine.Service<assets::ComponentRegistry>()`. Made with the loaders of
// pictures (".png", ".jpg", ".jpeg") and glTF (".glb", ".gltf"); every other module registers its own
// types (graphics::RegisterGraphicsTypes, physics::RegisterPhysicsTypes, ...).
class ComponentRegistry : public engine::EngineService {
 public:
  explicit ComponentRegistry(engine::Engine& engine);

  // Registers (or replaces) a component type. T must be default-constructible; when it is
  // copy-constructible its templates can be copied. A type with a field list (engine/fields.h) has its
  // fields read by name from that list; `readFields` then reads only what the list cannot say (a value
  // set through a function, a field converted on the way in) and runs after it.
  template <class T>
  void Register(std::string name, std::function<void(T&, FieldReader&)> readFields = {}) {
    static_assert(std::is_base_of_v<engine::Component, T>);
    ComponentType type;
    type.name = std::move(name);
    type.make = [] { return std::make_unique<T>(); };
    if constexpr (std::is_copy_constructible_v<T>) {
      type.clone = [](const engine::Component& c) -> std::unique_ptr<engine::Component> {
        return std::make_unique<T>(static_cast<const T&>(c));
      };
    }
    if constexpr (engine::HasFields<T>) {
      type.visitFields = &engine::VisitFieldsOf<T>;
      type.readFields = [read = std::move(readFields)](engine::Component& c, FieldReader& reader) {
        static_cast<T&>(c).Fields(reader);
        if (read) read(static_cast<T&>(c), reader);
      };
    } else if (readFields) {
      type.readFields = [read = std::move(readFields)](engine::Component& c, FieldReader& reader) {
        read(static_cast<T&>(c), reader);
      };
    }
    type.find = [](const engine::SceneObject& object) -> engine::Component* {
      return object.GetComponent<T>();
    };
    RegisterType(std::move(type));
  }
  void RegisterType(ComponentType type);
  const ComponentType* Find(std::string_view name) const;
  std::vector<std::string> TypeNames() const;

  // Registers (or replaces) the loader of files ending with `extension` (".wav"); case does not matter.
  void RegisterResourceLoader(std::string extension, ResourceLoader loader);
  const ResourceLoader* FindResourceLoader(std::string_view fileName) const;

  // How templates build the objects of a model, set by the module that draws them; none until then.
  void SetModelBuilder(ModelBuilder builder) { modelBuilder_ = std::move(builder); }
  const ModelBuilder& GetModelBuilder() const { return modelBuilder_; }

 private:
  void RegisterBuiltins(engine::Engine& engine);

  std::map<std::string, ComponentType, std::less<>> types_;
  std::map<std::string, ResourceLoader, std::less<>> loaders_;
  ModelBuilder modelBuilder_;
};

}  // namespace assets
