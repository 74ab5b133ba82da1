/*
 * Turns the JSON fields of a template's component into C++ values and keeps the tables of
 * component types and file loaders. A FieldReader looks a field up, checks its JSON kind, converts
 * it and reports a mismatch through Fail, which throws with the full location. References to
 * objects cannot be resolved while the objects are still being made, so they are queued on the
 * TemplateScope and run once the hierarchy exists. Those queued actions keep pointers to the
 * scope, the field and, for events, the registry, which must all still be there when they run.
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
// plain char can hold for bytes above 127.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// As JsonTypeName, but telling an integer from a number with a fraction or an exponent.
std::string JsonType(const engine::JsonValue& value) {
  return value.IsInteger() ? "an integer" : value.IsNumber() ? "a number" : engine::JsonTypeName(value);
}

// Integers become int and other numbers float, so 2 and 2.5 give values of different types; null
// gives an empty Value. Trouble is thrown as std::invalid_argument without a location, which the
// event reader catches and completes.
engine::Value ToValue(const engine::JsonValue& value) {
  if (value.IsNull()) return {};
  if (value.IsBoolean()) return value.boolean;
  if (value.IsInteger()) {
    std::int64_t number = 0;
    // The bounds are those of int, which the cast below relies on.
    const std::string problem = engine::ReadJsonInteger(value, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max(), number);
    if (!problem.empty()) throw std::invalid_argument("an operation argument: " + problem);
    return static_cast<int>(number);
  }
  if (value.IsNumber()) {
    float number = 0;
    const std::string problem = engine::ReadJsonFloat(value, number);
    if (!problem.empty()) throw std::invalid_argument("an operation argument: " + problem);
    return number;
  }
  if (value.IsString()) return value.text;
  throw std::invalid_argument("an operation argument is null, a boolean, a number or a string, not " +
                              JsonType(value));
}

}  // namespace

// The scope and the JSON are kept by reference, so both must outlive the reader. Copies made for
// deferred references use the scope again after the reader itself is gone.
FieldReader::FieldReader(TemplateScope& scope, std::string objectPath, std::string componentType,
                         const engine::JsonValue& fields)
    : scope_(scope),
      objectPath_(std::move(objectPath)),
      componentType_(std::move(componentType)),
      fields_(fields) {}

// Notes a name only when it was asked for and is present; UnreadFields subtracts these names from
// the manifest's keys.
const engine::JsonValue* FieldReader::Find(std::string_view name) {
  const engine::JsonValue* value = fields_.Find(name);
  if (value != nullptr) read_.emplace_back(name);
  return value;
}

// Meaningful only after the component has been read. Keys keep the manifest's order and a repeated
// key is listed once: keys a, b, b with only a read give b. A field taken straight from Fields()
// still counts as unread, because it did not pass through Find.
std::vector<std::string> FieldReader::UnreadFields() const {
  std::vector<std::string> unread;
  for (const std::string& key : fields_.keys) {
    if (std::find(read_.begin(), read_.end(), key) == read_.end() &&
        std::find(unread.begin(), unread.end(), key) == unread.end()) {
      unread.push_back(key);
    }
  }
  return unread;
}

// The root's path is empty and is shown as "."; an empty field name drops the field part, for
// problems that concern the whole component.
void FieldReader::Fail(std::string_view field, std::string_view problem) const {
  std::string where = "template \"" + scope_.TemplateName() + "\", object \"" +
                      (objectPath_.empty() ? std::string(".") : objectPath_) + "\", component " +
                      componentType_;
  if (!field.empty()) where += ", field \"" + std::string(field) + "\"";
  throw TemplateLoadError(where + ": " + std::string(problem));
}

// Nothing is converted: 1 or "true" fails, and the field keeps its value.
void FieldReader::Read(std::string_view name, const engine::JsonValue& value, bool& field) const {
  if (!value.IsBoolean()) Fail(name, "expected true or false, got " + JsonType(value));
  field = value.boolean;
}

void FieldReader::Read(std::string_view name, const engine::JsonValue& value, std::string& field) const {
  if (!value.IsString()) Fail(name, "expected a string, got " + JsonType(value));
  field = value.text;
}

void FieldReader::Read(std::string_view name, const engine::JsonValue& value, float& field) const {
  if (!value.IsNumber()) Fail(name, "expected a number, got " + JsonType(value));
  // The conversion returns its problem as text, and an empty text means success.
  if (const std::string problem = engine::ReadJsonFloat(value, field); !problem.empty()) Fail(name, problem);
}

void FieldReader::Read(std::string_view name, const engine::JsonValue& value, double& field) const {
  if (!value.IsNumber()) Fail(name, "expected a number, got " + JsonType(value));
  if (const std::string problem = engine::ReadJsonDouble(value, field); !problem.empty()) Fail(name, problem);
}

// Serves the integer and enum readers, which pass the range of the target. For a std::uint8_t the
// range is 0 to 255, so 300 and -1 both fail. For a std::uint64_t the upper bound is the largest
// std::int64_t, because the result travels as one.
std::int64_t FieldReader::ReadInteger(std::string_view name, const engine::JsonValue& value, std::int64_t min,
                                      std::int64_t max) const {
  if (value.kind == engine::JsonValue::Kind::kUnsigned) {
    const std::uint64_t u = value.unsignedInteger;
    // Compared as unsigned, since a value past the std::int64_t range would turn negative if it
    // were cast first and would pass the test. The lower bound needs no test here: the callers
    // pass zero or less.
    if (u > static_cast<std::uint64_t>(max)) Fail(name, "integer " + std::to_string(u) + " is out of range");
    return static_cast<std::int64_t>(u);
  }
  if (value.kind != engine::JsonValue::Kind::kInteger)
    Fail(name, "expected an integer, got " + JsonType(value));
  const std::int64_t i = value.integer;
  if (i < min || i > max) Fail(name, "integer " + std::to_string(i) + " is out of range");
  return i;
}

namespace {
// Reads between `minimum` and N numbers. It reports through the caller's reader, so the message
// names the component and the field, and for a bad item also its position counted from 0.
template <std::size_t N>
std::array<float, N> Numbers(const FieldReader& reader, std::string_view name, const engine::JsonValue& value,
                             std::size_t minimum = N) {
  const std::vector<engine::JsonValue>& items = value.items;
  if (!value.IsArray() || items.size() < minimum || items.size() > N) {
    reader.Fail(
        name, "expected an array of " +
                  (minimum == N ? std::to_string(N) : std::to_string(minimum) + " or " + std::to_string(N)) +
                  " numbers");
  }
  // Zero-filled, so items that were left out read as 0 until the caller replaces them, as the
  // colour reader does with alpha.
  std::array<float, N> out{};
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].IsNumber())
      reader.Fail(name,
                  "expected an array of numbers, item " + std::to_string(i) + " is " + JsonType(items[i]));
    if (const std::string problem = engine::ReadJsonFloat(items[i], out[i]); !problem.empty())
      reader.Fail(name, "item " + std::to_string(i) + ": " + problem);
  }
  return out;
}
}  // namespace

void FieldReader::Read(std::string_view name, const engine::JsonValue& value, engine::Vector2& field) const {
  // Read into a local first, so a bad item throws before the field is touched.
  const auto n = Numbers<2>(*this, name, value);
  field = {n[0], n[1]};
}

void FieldReader::Read(std::string_view name, const engine::JsonValue& value, engine::Vector3& field) const {
  const auto n = Numbers<3>(*this, name, value);
  field = {n[0], n[1], n[2]};
}

void FieldReader::Read(std::string_view name, const engine::JsonValue& value, engine::Vector4& field) const {
  const auto n = Numbers<4>(*this, name, value);
  field = {n[0], n[1], n[2], n[3]};
}

void FieldReader::Read(std::string_view name, const engine::JsonValue& value,
                       engine::Quaternion& field) const {
  const auto n = Numbers<4>(*this, name, value);
  // Four zeros describe no rotation, so they are refused before normalizing. Any other length is
  // accepted: [0, 0, 0, 2] becomes the identity with w = 1.
  if (n[0] == 0 && n[1] == 0 && n[2] == 0 && n[3] == 0) Fail(name, "a rotation of length 0");
  // Stored x, y, z, w like the manifest writes it; glm's constructor takes w first.
  field = glm::normalize(engine::Quaternion(n[3], n[0], n[1], n[2]));
}

void FieldReader::Read(std::string_view name, const engine::JsonValue& value, engine::Color& field) const {
  auto n = Numbers<4>(*this, name, value, 3);
  // Three numbers mean an opaque colour: [1, 0, 0] is read as 1, 0, 0, 1.
  if (value.items.size() == 3) n[3] = 1;
  field = engine::Color(n[0], n[1], n[2], n[3]);
}

// Appends to the bindings the event already has, unlike the vector reader, which replaces its
// field. A failure part way leaves the earlier bindings added, and the exception ends the reading.
void FieldReader::Read(std::string_view name, const engine::JsonValue& value, engine::EventBase& field) {
  if (!value.IsArray()) Fail(name, "expected an array of bindings, got " + JsonType(value));
  for (std::size_t i = 0; i < value.items.size(); ++i) {
    const engine::JsonValue& binding = value.items[i];
    // Names the binding in messages, such as onOpen[1] for the second one.
    const std::string where = std::string(name) + "[" + std::to_string(i) + "]";
    const engine::JsonValue* target = binding.Find("target");
    const engine::JsonValue* operation = binding.Find("operation");
    if (target == nullptr || !target->IsString() || operation == nullptr || !operation->IsString()) {
      Fail(where, "a binding is an object with a \"target\" path and an \"operation\" name");
    }
    bool dynamic = false;
    if (const engine::JsonValue* given = binding.Find("dynamic")) {
      if (!given->IsBoolean()) Fail(where, "\"dynamic\" is true or false, not " + JsonType(*given));
      dynamic = given->boolean;
    }
    engine::Value argument;
    if (const engine::JsonValue* given = binding.Find("argument")) {
      try {
        argument = ToValue(*given);
      } catch (const std::invalid_argument& e) {
        Fail(where, e.what());
      }
    }
    std::string componentName;
    if (const engine::JsonValue* given = binding.Find("component")) {
      if (!given->IsString()) Fail(where, "\"component\" is a registered component type name");
      componentName = given->text;
    }
    // The binding is added now so bindings keep their order; its target is aimed once the hierarchy exists.
    if (dynamic) {
      // An "argument" given beside "dynamic" is still checked above, but it is not stored.
      field.AddPersistentDynamic(nullptr, operation->text);
    } else {
      field.AddPersistent(nullptr, operation->text, argument);
    }
    // The index is captured, not the address of the call, because adding later bindings may move
    // the calls in memory. It stays right as long as no earlier binding is removed.
    const std::size_t index = field.PersistentCalls().size() - 1;
    engine::EventBase* event = &field;
    const ComponentRegistry* registry = &GetEngine().Service<ComponentRegistry>();
    // Checked now so that an unknown name fails at once; the deferred action below uses the result
    // of Find without testing it.
    if (!componentName.empty() && registry->Find(componentName) == nullptr) {
      Fail(where, "unknown component type \"" + componentName + "\"");
    }
    DeferObjectReference(
        where, target->text,
        [event, index, componentName, registry](engine::SceneObject& object) -> bool {
          engine::Object* target = &object;
          // Without a component name the operation is aimed at the scene object itself. With one,
          // a false result becomes the "has no" error in DeferObjectReference.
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

// Never returns null. A loader's exception is thrown again with the field's location in front, so
// the message tells both which field asked and what was wrong with the file.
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

// Queues a lookup of `path`; the object found goes to `assign`, and a false result is reported as
// an object that has no `wanted`. Whatever `assign` captures must stay at its address until the
// hierarchy is complete, so a component may not be moved in between.
void FieldReader::DeferObjectReference(std::string_view field, const std::string& path,
                                       std::function<bool(engine::SceneObject&)> assign, std::string wanted) {
  // Errors raised later still name this field, so the reader's context is copied into the action.
  TemplateScope* scope = &scope_;
  FieldReader context(*scope, objectPath_, componentType_, fields_);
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

void ComponentRegistry::RegisterType(ComponentType type) {
  // The name is copied first because `type` is moved from in the next statement.
  std::string name = type.name;
  types_[name] = std::move(type);
}

// Map entries do not move when others are added, so the pointer stays valid; registering the same
// name again changes the type it points at.
const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

// Sorted by name, as the map is.
std::vector<std::string> ComponentRegistry::TypeNames() const {
  std::vector<std::string> names;
  for (const auto& entry : types_) names.push_back(entry.first);
  return names;
}

// The key keeps its dot, because the lookup cuts the file name from the dot on; "wav" would never
// match.
void ComponentRegistry::RegisterResourceLoader(std::string extension, ResourceLoader loader) {
  loaders_[Lower(extension)] = std::move(loader);
}

// "Sounds/Door.WAV" is looked up as ".wav". In "v1.2/readme" the last dot comes before the last
// slash and belongs to the folder, so there is no loader. A "#part" suffix is not removed here and
// must be cut off by the caller.
const ResourceLoader* ComponentRegistry::FindResourceLoader(std::string_view fileName) const {
  const auto slash = fileName.rfind('/');
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  auto it = loaders_.find(Lower(fileName.substr(dot)));
  return it == loaders_.end() ? nullptr : &it->second;
}

}  // namespace assets
