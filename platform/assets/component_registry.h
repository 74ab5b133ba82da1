#pragma once
// The component types and resource loaders that asset archives may use, per engine. Modules register their
// own: a component type by name with a function that reads its fields from the manifest, and a resource
// loader by file extension (".wav", ".png", ...) that turns an archive entry's bytes into an asset.
//
//   auto& registry = engine.Service<assets::ComponentRegistry>();
//   registry.Register<AudioSource>("AudioSource", [](AudioSource& s, assets::FieldReader& f) {
//     f.Read("volume", s.volume);             // a plain value
//     f.Resource("clip", s.clip);             // an archive entry, made by the loader of its extension
//     f.Reference("target", s.target);        // a path of names inside the template
//   });
//   registry.RegisterLoader(".wav", [](const assets::ResourceSource& src) { return MakeClip(src.bytes); });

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
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/engine_service.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"

namespace engine {
class Engine;
}

namespace assets {

// A manifest, an entry or a template that cannot be loaded; the message names the template and the field.
class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An archive entry handed to a resource loader. The bytes live only for the call.
struct ResourceSource {
  engine::Engine& engine;
  std::string entryName;
  std::span<const std::uint8_t> bytes;
};

using ResourceLoader = std::function<std::unique_ptr<engine::Object>(const ResourceSource&)>;

class FieldReader;
using FieldReadFn = std::function<void(engine::Component&, FieldReader&)>;
using ComponentCloneFn = std::unique_ptr<engine::Component> (*)(const engine::Component&);

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<engine::Component>()> create;
  ComponentCloneFn clone = nullptr;  // none for types that cannot be copied with a template
  FieldReadFn readFields;
};

namespace detail {
std::string JsonTypeName(const nlohmann::json& value);

template <class T>
struct IsStdVector : std::false_type {};
template <class T, class A>
struct IsStdVector<std::vector<T, A>> : std::true_type {};

// Throws std::invalid_argument with the problem; the caller adds where it happened.
template <class T>
void FromJson(const nlohmann::json& json, T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) throw std::invalid_argument("expected true or false, got " + JsonTypeName(json));
    value = json.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!json.is_number_integer()) throw std::invalid_argument("expected an integer, got " + JsonTypeName(json));
    if (json.is_number_unsigned()) {
      const auto v = json.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) throw std::invalid_argument("out of range");
      value = static_cast<T>(v);
    } else {
      const auto v = json.get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        throw std::invalid_argument("out of range");
      }
      value = static_cast<T>(v);
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!json.is_number()) throw std::invalid_argument("expected a number, got " + JsonTypeName(json));
    value = json.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!json.is_string()) throw std::invalid_argument("expected a string, got " + JsonTypeName(json));
    value = json.get<std::string>();
  } else if constexpr (std::is_same_v<T, engine::Vector2> || std::is_same_v<T, engine::Vector3> ||
                       std::is_same_v<T, engine::Vector4> || std::is_same_v<T, engine::Quaternion>) {
    // Written as [x, y, ...] or {"x": .., "y": ..}; a quaternion is x, y, z, w like its storage.
    static constexpr const char* kNames[] = {"x", "y", "z", "w"};
    constexpr int n = T::length();
    if (json.is_array()) {
      if (static_cast<int>(json.size()) != n) {
        throw std::invalid_argument("expected " + std::to_string(n) + " numbers, got " + std::to_string(json.size()));
      }
      for (int i = 0; i < n; ++i) FromJson(json[i], value[i]);
    } else if (json.is_object()) {
      for (int i = 0; i < n; ++i) {
        if (auto it = json.find(kNames[i]); it != json.end()) FromJson(*it, value[i]);
      }
    } else {
      throw std::invalid_argument("expected an array or an object, got " + JsonTypeName(json));
    }
  } else if constexpr (std::is_same_v<T, engine::Color>) {
    if (json.is_array()) {
      if (json.size() != 3 && json.size() != 4) throw std::invalid_argument("expected 3 or 4 numbers");
      FromJson(json[0], value.r);
      FromJson(json[1], value.g);
      FromJson(json[2], value.b);
      if (json.size() == 4) FromJson(json[3], value.a);
    } else if (json.is_object()) {
      float* targets[] = {&value.r, &value.g, &value.b, &value.a};
      const char* names[] = {"r", "g", "b", "a"};
      for (int i = 0; i < 4; ++i) {
        if (auto it = json.find(names[i]); it != json.end()) FromJson(*it, *targets[i]);
      }
    } else {
      throw std::invalid_argument("expected an array or an object, got " + JsonTypeName(json));
    }
  } else if constexpr (IsStdVector<T>::value) {
    if (!json.is_array()) throw std::invalid_argument("expected an array, got " + JsonTypeName(json));
    T result;
    for (std::size_t i = 0; i < json.size(); ++i) {
      typename T::value_type item{};
      try {
        FromJson(json[i], item);
      } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("[" + std::to_string(i) + "]: " + e.what());
      }
      result.push_back(std::move(item));
    }
    value = std::move(result);
  } else {
    static_assert(sizeof(T) == 0, "FieldReader::Read: unsupported field type");
  }
}
}  // namespace detail

class TemplateBuilder;

// Reads one component's fields from its manifest entry. Missing fields keep the component's default.
// Every problem throws ArchiveError naming the template, the object path, the component and the field.
class FieldReader {
 public:
  FieldReader(TemplateBuilder& builder, const nlohmann::json& fields, std::string where)
      : builder_(builder), fields_(fields), where_(std::move(where)) {}

  const nlohmann::json& Json() const { return fields_; }
  bool Has(std::string_view field) const { return fields_.contains(field); }

  // bool, integers, float, double, std::string, Vector2/3/4, Quaternion, Color and std::vector of these.
  template <class T>
  void Read(std::string_view field, T& value) const {
    auto it = fields_.find(field);
    if (it == fields_.end()) return;
    try {
      detail::FromJson(*it, value);
    } catch (const std::invalid_argument& e) {
      Fail(field, e.what());
    }
  }

  // A path of names inside the template ("" is the template's root, "Model/Wheel" walks down from it).
  // For a component type the object at that path must carry one; resolved once the whole template exists.
  template <class T>
  void Reference(std::string_view field, engine::Ref<T>& ref) const {
    std::string path;
    if (!ReadPath(field, path)) return;
    AddReference(field, path, [&ref](engine::SceneObject& target) {
      if constexpr (std::is_same_v<T, engine::SceneObject> || std::is_same_v<T, engine::Object>) {
        ref = engine::Ref<T>(&target);
        return true;
      } else {
        T* found = target.GetComponent<T>();
        if (!found) return false;
        ref = engine::Ref<T>(found);
        return true;
      }
    }, engine::TypeName(typeid(T)));
  }

  // The name of an archive entry; the asset is made once per archive by the loader of its extension.
  template <class T>
  void Resource(std::string_view field, engine::Ref<T>& ref) const {
    auto it = fields_.find(field);
    if (it == fields_.end() || it->is_null()) return;
    if (!it->is_string()) Fail(field, "expected an entry name, got " + detail::JsonTypeName(*it));
    engine::Object* object = LoadResource(field, it->template get<std::string>());
    T* typed = dynamic_cast<T*>(object);
    if (!typed) {
      Fail(field, "entry '" + it->template get<std::string>() + "' holds a " + engine::TypeName(typeid(*object)) +
                      ", not a " + engine::TypeName(typeid(T)));
    }
    ref = engine::Ref<T>(typed);
  }

  // A list of bindings: [{"target": path, "component": type name or absent, "operation": name,
  // "argument": value or absent, "passEventArgument": bool}].
  void Binding(std::string_view field, engine::EventBase& event) const;

  [[noreturn]] void Fail(std::string_view field, std::string_view problem) const;

 private:
  bool ReadPath(std::string_view field, std::string& path) const;
  void AddReference(std::string_view field, std::string path, std::function<bool(engine::SceneObject&)> resolve,
                    std::string wanted) const;
  engine::Object* LoadResource(std::string_view field, const std::string& entryName) const;

  TemplateBuilder& builder_;
  const nlohmann::json& fields_;
  std::string where_;
};

// Per engine: reached with `engine.Service<assets::ComponentRegistry>()`. Made with the assets and physics
// types and the image and glTF loaders already registered; other modules add theirs before loading archives.
class ComponentRegistry : public engine::EngineService {
 public:
  explicit ComponentRegistry(engine::Engine& engine);

  // Registers (or replaces) a component type under its manifest name.
  template <class T>
  void Register(std::string typeName, std::function<void(T&, FieldReader&)> readFields = {}) {
    static_assert(std::is_base_of_v<engine::Component, T>);
    ComponentType type;
    type.name = typeName;
    type.create = [] { return std::make_unique<T>(); };
    if constexpr (std::is_copy_constructible_v<T>) {
      type.clone = [](const engine::Component& c) -> std::unique_ptr<engine::Component> {
        return std::make_unique<T>(static_cast<const T&>(c));
      };
    }
    if (readFields) {
      type.readFields = [read = std::move(readFields)](engine::Component& c, FieldReader& f) {
        read(static_cast<T&>(c), f);
      };
    }
    RegisterType(std::move(type));
  }
  void RegisterType(ComponentType type);
  const ComponentType* Find(std::string_view typeName) const;
  std::vector<std::string> TypeNames() const;

  // Extension with its dot, compared without case (".wav" also serves "TAP.WAV").
  void RegisterLoader(std::string extension, ResourceLoader loader);
  const ResourceLoader* FindLoader(std::string_view entryName) const;

 private:
  std::map<std::string, ComponentType, std::less<>> types_;
  std::map<std::string, ResourceLoader, std::less<>> loaders_;
};

}  // namespace assets
