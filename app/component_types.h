#pragma once
// The one table of the component types that archive templates may use. Each subsystem folder whose
// components can appear in a template exports its own `Register<Folder>Types(assets::ComponentRegistry&)`
// and has one row here; the module, ar-pack and the tests all register through this table.

#include <span>

namespace assets {
class ComponentRegistry;
}
namespace engine {
class Engine;
}

namespace armod {

struct TypeRegistration {
  const char* folder;
  void (*registerTypes)(assets::ComponentRegistry& registry);
};

// The rows, one a folder, in the order they register.
std::span<const TypeRegistration> TypeRegistrations();

// Registers every row's types (the platform's and the module's) with the registry, or the engine's.
void RegisterComponentTypes(assets::ComponentRegistry& registry);
void RegisterComponentTypes(engine::Engine& engine);

}  // namespace armod
