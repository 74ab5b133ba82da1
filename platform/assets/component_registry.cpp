/*
 * Turns the JSON fields of a template's components into typed C++ values, and keeps the tables
 * that lead from component type names and file extensions to the code handling them. A FieldReader
 * looks a field up with Find, converts it with a Read overload and throws through Fail, which adds
 * the template, object, component and field to the message. References to scene objects can't be
 * resolved while the hierarchy is being built, so they are queued on the TemplateScope and run
 * afterwards.
 */
#include "platform/assets/component_registry.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "platform/engine/engine.h"
#include "platform/engine/json_numbers.h"

namespace assets {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The words fit straight after "got" or "not" in a message. A number written 3.0 is "a number"
// while 3 is "an integer", which explains an error where a whole number was wanted.
std::string JsonType(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::number_float:
      return "a number";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "an integer";
    default:
      return "a binary value";
  }
}

// Converts the fixed argument of an event binding. Problems are thrown as std::invalid_argument,
// since the field is not known here; the event Read catches that and adds the place.
engine::Value ToValue(const nlohmann::json& value) {
  if (value.is_null()) return {};
  if (value.is_boolean()) return value.get<bool>();
  // This test comes before is_number, which is true for integers as well. So 3 becomes an int and
  // 3.0 a float, and an integer that does not fit an int is an error instead of being cut short.
  if (value.is_number_integer()) {
    std::int64_t number = 0;
    const std::string problem = engine::ReadJsonInteger(value, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max(), number);
    if (!problem.empty()) throw std::invalid_argument("an operation argument: " + problem);
    return static_cast<int>(number);
  }
  if (value.is_number()) {
    float number = 0;
    const std::string problem = engine::ReadJsonFloat(value, number);
    if (!problem.empty()) throw std::invalid_argument("an operation argument: " + problem);
    return number;
  }
  if (value.is_string()) return value.get<std::string>();
  throw std::invalid_argument("an operation argument is null, a boolean, a number or a string, not " +
                              JsonType(value));
}

}  // namespace

FieldReader::FieldReader(TemplateScope& scope, std::string objectPath, std::string componentType,
                         const nlohmann::json& fields)
    : scope_(scope),
      objectPath_(std::move(objectPath)),
      componentType_(std::move(componentType)),
      fields_(fields) {}

// Returns none for a missing field, but a pointer to a JSON null for a field written as null. Only
// names that were found are noted as read, and UnreadFields relies on that list.
const nlohmann::json* FieldReader::Find(std::string_view name) {
  if (!fields_.is_object()) return nullptr;
  auto it = fields_.find(name);
  if (it == fields_.end()) return nullptr;
  read_.emplace_back(name);
  return &*it;
}

// Meaningful only once the component has looked up its fields. With "mesh" and "colour" in the
// JSON and only "mesh" asked for, the result is "colour". Keys inside nested objects are not
// examined.
std::vector<std::string> FieldReader::UnreadFields() const {
  std::vector<std::string> unread;
  if (!fields_.is_object()) return unread;
  for (const auto& [key, value] : fields_.items()) {
    if (std::find(read_.begin(), read_.end(), key) == read_.end()) unread.push_back(key);
  }
  return unread;
}

// Always throws, and the Read overloads count on it: they go on to convert the value without a
// return after a failed check. An empty object path is shown as ".", and an empty field name
// leaves the field part out.
void FieldReader::Fail(std::string_view field, std::string_view problem) const {
  std::string where = "template \"" + scope_.TemplateName() + "\", object \"" +
                      (objectPath_.empty() ? std::string(".") : objectPath_) + "\", component " +
                      componentType_;
  if (!field.empty()) where += ", field \"" + std::string(field) + "\"";
  throw TemplateLoadError(where + ": " + std::string(problem));
}

void FieldReader::Read(std::string_view name, const nlohmann::json& value, bool& field) const {
  if (!value.is_boolean()) Fail(name, "expected true or false, got " + JsonType(value));
  field = value.get<bool>();
}

void FieldReader::Read(std::string_view name, const nlohmann::json& value, std::string& field) const {
  if (!value.is_string()) Fail(name, "expected a string, got " + JsonType(value));
  field = value.get<std::string>();
}

// Integers pass the type check too, so 2 is accepted where 2.0 is meant. ReadJsonFloat returns a
// text that is empty on success, and that text becomes the error otherwise.
void FieldReader::Read(std::string_view name, const nlohmann::json& value, float& field) const {
  if (!value.is_number()) Fail(name, "expected a number, got " + JsonType(value));
  if (const std::string problem = engine::ReadJsonFloat(value, field); !problem.empty()) Fail(name, problem);
}

void FieldReader::Read(std::string_view name, const nlohmann::json& value, double& field) const {
  if (!value.is_number()) Fail(name, "expected a number, got " + JsonType(value));
  if (const std::string problem = engine::ReadJsonDouble(value, field); !problem.empty()) Fail(name, problem);
}

std::int64_t FieldReader::ReadInteger(std::string_view name, const nlohmann::json& value, std::int64_t min,
                                      std::int64_t max) const {
  // The parser keeps non-negative integers as unsigned, so they are compared as unsigned before
  // the cast. Read as signed, 18446744073709551615 would turn into -1 and could pass the range
  // check below.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) Fail(name, "integer " + std::to_string(u) + " is out of range");
    return static_cast<std::int64_t>(u);
  }
  // 3.0 is refused here, because a number with a fraction part is stored as a float even when its
  // value is whole.
  if (!value.is_number_integer()) Fail(name, "expected an integer, got " + JsonType(value));
  const auto i = value.get<std::int64_t>();
  if (i < min || i > max) Fail(name, "integer " + std::to_string(i) + " is out of range");
  return i;
}

namespace {
// Reads between minimum and N numbers; items left out stay 0 in the result. The error text names
// only the two ends of the range, which is exact while minimum is N or N - 1, as for colours.
template <std::size_t N>
std::array<float, N> Numbers(const FieldReader& reader, std::string_view name, const nlohmann::json& value,
                             std::size_t minimum = N) {
  if (!value.is_array() || value.size() < minimum || value.size() > N) {
    reader.Fail(
        name, "expected an array of " +
                  (minimum == N ? std::to_string(N) : std::to_string(minimum) + " or " + std::to_string(N)) +
                  " numbers");
  }
  std::array<float, N> out{};
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_number())
      reader.Fail(name,
                  "expected an array of numbers, item " + std::to_string(i) + " is " + JsonType(value[i]));
    if (const std::string problem = engine::ReadJsonFloat(value[i], out[i]); !problem.empty())
      reader.Fail(name, "item " + std::to_string(i) + ": " + problem);
  }
  return out;
}
}  // namespace

void FieldReader::Read(std::string_view name, const nlohmann::json& value, engine::Vector2& field) const {
  const auto n = Numbers<2>(*this, name, value);
  field = {n[0], n[1]};
}

void FieldReader::Read(std::string_view name, const nlohmann::json& value, engine::Vector3& field) const {
  const auto n = Numbers<3>(*this, name, value);
  field = {n[0], n[1], n[2]};
}

void FieldReader::Read(std::string_view name, const nlohmann::json& value, engine::Vector4& field) const {
  const auto n = Numbers<4>(*this, name, value);
  field = {n[0], n[1], n[2], n[3]};
}

void FieldReader::Read(std::string_view name, const nlohmann::json& value, engine::Quaternion& field) const {
  const auto n = Numbers<4>(*this, name, value);
  // Four zeros describe no rotation and cannot be scaled to length 1. Other lengths are accepted
  // and normalized, so [0, 0, 0, 2] gives the identity.
  if (n[0] == 0 && n[1] == 0 && n[2] == 0 && n[3] == 0) Fail(name, "a rotation of length 0");
  // Stored x, y, z, w like the manifest writes it; glm's constructor takes w first.
  field = glm::normalize(engine::Quaternion(n[3], n[0], n[1], n[2]));
}

void FieldReader::Read(std::string_view name, const nlohmann::json& value, engine::Color& field) const {
  auto n = Numbers<4>(*this, name, value, 3);
  // Alpha may be left out and then means opaque; without this line it would keep the 0 from
  // Numbers. [1, 0.5, 0] becomes (1, 0.5, 0, 1).
  if (value.size() == 3) n[3] = 1;
  field = engine::Color(n[0], n[1], n[2], n[3]);
}

// Appends one persistent call per binding, first without a target, and queues a step that sets the
// target later. That step keeps the address of the event, so the component holding it must neither
// move nor be destroyed before the queued steps have run.
void FieldReader::Read(std::string_view name, const nlohmann::json& value, engine::EventBase& field) {
  if (!value.is_array()) Fail(name, "expected an array of bindings, got " + JsonType(value));
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto& binding = value[i];
    const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
    if (!binding.is_object() || !binding.contains("target") || !binding["target"].is_string() ||
        !binding.contains("operation") || !binding["operation"].is_string()) {
      Fail(where, "a binding is an object with a \"target\" path and an \"operation\" name");
    }
    const std::string operation = binding["operation"].get<std::string>();
    bool dynamic = false;
    if (binding.contains("dynamic")) {
      if (!binding["dynamic"].is_boolean())
        Fail(where, "\"dynamic\" is true or false, not " + JsonType(binding["dynamic"]));
      dynamic = binding["dynamic"].get<bool>();
    }
    engine::Value argument;
    if (binding.contains("argument")) {
      try {
        argument = ToValue(binding["argument"]);
      } catch (const std::invalid_argument& e) {
        Fail(where, e.what());
      }
    }
    std::string componentName;
    if (binding.contains("component")) {
      if (!binding["component"].is_string()) Fail(where, "\"component\" is a registered component type name");
      componentName = binding["component"].get<std::string>();
    }
    // The binding is added now so bindings keep their order; its target is aimed once the hierarchy exists.
    if (dynamic) {
      field.AddPersistentDynamic(nullptr, operation);
    } else {
      field.AddPersistent(nullptr, operation, argument);
    }
    // Taken right after the append, so it is this binding's place even if the event already had
    // calls. Removing or reordering calls before the queued step runs would aim the wrong one.
    const std::size_t index = field.PersistentCalls().size() - 1;
    engine::EventBase* event = &field;
    const ComponentRegistry* registry = &GetEngine().Service<ComponentRegistry>();
    // Checked now because the queued step uses the result of Find without testing it for null.
    if (!componentName.empty() && registry->Find(componentName) == nullptr) {
      Fail(where, "unknown component type \"" + componentName + "\"");
    }
    DeferObjectReference(
        where, binding["target"].get<std::string>(),
        [event, index, componentName, registry](engine::SceneObject& object) -> bool {
          engine::Object* target = &object;
          // Without a component name the scene object itself is the target. Returning false makes
          // DeferObjectReference report that the object lacks the named component.
          if (!componentName.empty()) {
            target = registry->Find(componentName)->find(object);
            if (target == nullptr) return false;
          }
          event->PersistentCalls()[index].target = target;
          return true;
        },
        componentName.empty() ? "scene object" : componentName);
  }
}

// Never returns null: a missing resource and an exception from the lookup both end in Fail, so the
// error names the field that asked for it.
engine::Object* FieldReader::ResourceOrFail(std::string_view field, const std::string& name) {
  engine::Object* resource = nullptr;
  try {
    resource = scope_.FindResource(name);
  } catch (const std::exception& e) {
    Fail(field, e.what());
  }
  if (resource == nullptr) Fail(field, "the archive has no resource \"" + name + "\"");
  return resource;
}

// Queues assign to run once the template's objects exist, so a field may refer to an object that
// is built later than its own. A path naming no object is an error, and so is assign returning
// false; with wanted as "MeshRenderer" the message ends in "has no MeshRenderer".
void FieldReader::DeferObjectReference(std::string_view field, const std::string& path,
                                       std::function<bool(engine::SceneObject&)> assign, std::string wanted) {
  // Errors raised later still name this field, so the reader's context is copied into the action.
  TemplateScope* scope = &scope_;
  FieldReader context(*scope, objectPath_, componentType_, fields_);
  // The scope is held by pointer, so it must outlive the queued action; the strings and assign
  // belong to the action itself.
  scope_.AfterHierarchy([scope, context, fieldName = std::string(field), path, assign = std::move(assign),
                         wanted = std::move(wanted)] {
    engine::SceneObject* object = scope->FindObject(path);
    if (object == nullptr) {
      context.Fail(fieldName, "reference \"" + path + "\" names no object of the template");
    }
    if (!assign(*object)) context.Fail(fieldName, "object \"" + path + "\" has no " + wanted);
  });
}

ComponentRegistry::ComponentRegistry(engine::Engine& engine) {
  RegisterBuiltins(engine);
}

// Registering a name again replaces the earlier type, including one of the built-ins the
// constructor added.
void ComponentRegistry::RegisterType(ComponentType type) {
  std::string name = type.name;
  types_[name] = std::move(type);
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
  std::vector<std::string> names;
  for (const auto& entry : types_) names.push_back(entry.first);
  return names;
}

// Extensions are stored in lower case and looked up the same way, so ".PNG" and ".png" share one
// loader. The extension is given with its dot.
void ComponentRegistry::RegisterResourceLoader(std::string extension, ResourceLoader loader) {
  loaders_[Lower(extension)] = std::move(loader);
}

const ResourceLoader* ComponentRegistry::FindResourceLoader(std::string_view fileName) const {
  const auto slash = fileName.rfind('/');
  const auto dot = fileName.rfind('.');
  // A dot before the last slash belongs to a folder: in "v1.2/readme" the dot is at 2 and the
  // slash at 4, so the file has no extension. "Textures/Wood.PNG" goes on and looks up ".png".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  auto it = loaders_.find(Lower(fileName.substr(dot)));
  return it == loaders_.end() ? nullptr : &it->second;
}

}  // namespace assets
