/*
 * Makes drawable objects from the built-in meshes and materials. The cube starts as a template and
 * the quad as an ordinary object, and both then pass through AddMeshLook, which adds the mesh
 * filter and renderer.
 */
#include "platform/graphics/primitives.h"

#include "platform/assets/builtin_resources.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/engine/engine.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"

namespace graphics {

void AddMeshLook(engine::SceneObject& object, assets::Mesh* mesh, std::string_view material) {
  auto& resources = object.GetEngine().Service<assets::BuiltinResources>();
  object.AddComponentWith<MeshFilter>([&](MeshFilter& f) { f.mesh = mesh; });
  // The material is looked up by name in the resources of the object's own engine.
  object.AddComponentWith<MeshRenderer>(
      [&](MeshRenderer& r) { r.material = resources.Load<assets::Material>(material); });
}

std::unique_ptr<engine::SceneObject> MakeCubeTemplate(engine::Engine& engine, std::string name,
                                                      std::string_view material) {
  // The caller owns the template through the returned pointer, whereas CreatePrimitiveQuad hands
  // back only a reference.
  std::unique_ptr<engine::SceneObject> cube = engine.CreateTemplate(std::move(name));
  AddMeshLook(
      *cube,
      engine.Service<assets::BuiltinResources>().Load<assets::Mesh>(assets::BuiltinResources::kCubeMesh),
      material);
  return cube;
}

engine::SceneObject& CreatePrimitiveQuad(engine::Engine& engine, std::string name,
                                         engine::Transform* parent) {
  auto& quad = engine.CreateObject(std::move(name), parent);
  // No material is named, so the default argument of AddMeshLook applies.
  AddMeshLook(quad, engine.Service<assets::BuiltinResources>().Load<assets::Mesh>(
                        assets::BuiltinResources::kQuadMesh));
  return quad;
}

}  // namespace graphics
