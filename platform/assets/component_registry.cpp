#include "platform/assets/component_registry.h"

#include <algorithm>
#include <cctype>

#include "platform/engine/engine.h"

namespace assets {

namespace detail {
std::string JsonTypeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an integer";
    default: return "a binary value";
  }
}
}  // namespace detail

namespace {
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}
}  // namespace

void RegisterBuiltinTypes(ComponentRegistry& registry, engine::Engine& engine);

ComponentRegistry::ComponentRegistry(engine::Engine& engine) { RegisterBuiltinTypes(*this, engine); }

void ComponentRegistry::RegisterType(ComponentType type) {
  std::string name = type.name;
  types_[name] = std::move(type);
}

const ComponentType* ComponentRegistry::Find(std::string_view typeName) const {
  auto it = types_.find(typeName);
  return it == types_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::TypeNames() const {
  std::vector<std::string> names;
  for (const auto& [name, type] : types_) names.push_back(name);
  return names;
}

void ComponentRegistry::RegisterLoader(std::string extension, ResourceLoader loader) {
  loaders_[Lower(extension)] = std::move(loader);
}

const ResourceLoader* ComponentRegistry::FindLoader(std::string_view entryName) const {
  const auto slash = entryName.rfind('/');
  const auto dot = entryName.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  auto it = loaders_.find(Lower(entryName.substr(dot)));
  return it == loaders_.end() ? nullptr : &it->second;
}

}  // namespace assets
