/*
 * Assembles one object from built-in resources, setting the mesh and material through callbacks
 * and then adding the collider.
 */
#include "platform/physics/primitives.h"

#include "platform/assets/builtin_resources.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/assets/mesh_filter.h"
#include "platform/assets/mesh_renderer.h"
#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"

namespace physics {

engine::SceneObject& CreatePrimitiveCube(engine::Engine& engine) {
  auto& resources = engine.Service<assets::BuiltinResources>();
  auto& cube = engine.CreateObject("Cube");
  cube.AddComponentWith<assets::MeshFilter>([&](assets::MeshFilter& f) {
    f.mesh = resources.Load<assets::Mesh>(assets::BuiltinResources::kCubeMesh);
  });
  cube.AddComponentWith<assets::MeshRenderer>([&](assets::MeshRenderer& r) {
    r.material = resources.Load<assets::Material>(assets::BuiltinResources::kDefaultMaterial);
  });
  // No size is passed, so the box keeps BoxCollider's defaults, which have to agree with the cube
  // mesh for rays to hit what is seen.
  cube.AddComponent<BoxCollider>();
  return cube;
}

}  // namespace physics
