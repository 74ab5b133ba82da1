/*
 * Builds a cube that is both drawn and hit: the shared built-in mesh gives it its look, and a box
 * collider left at its defaults makes it solid to rays and bodies.
 */
#include "platform/physics/primitives.h"

#include "platform/assets/builtin_resources.h"
#include "platform/assets/mesh.h"
#include "platform/engine/engine.h"
#include "platform/graphics/primitives.h"
#include "platform/physics/box_collider.h"

namespace physics {

engine::SceneObject& CreatePrimitiveCube(engine::Engine& engine) {
  auto& cube = engine.CreateObject("Cube");
  graphics::AddMeshLook(cube, engine.Service<assets::BuiltinResources>().Load<assets::Mesh>(
                                  assets::BuiltinResources::kCubeMesh));
  cube.AddComponent<BoxCollider>();
  return cube;
}

}  // namespace physics
