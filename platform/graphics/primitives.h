#pragma once
// Ready-made scene objects of simple shapes.

#include <memory>
#include <string>
#include <string_view>

#include "platform/assets/builtin_resources.h"

namespace engine {
class Engine;
class SceneObject;
class Transform;
}  // namespace engine

namespace assets {
class Mesh;
}  // namespace assets

namespace graphics {

// Gives `object` a mesh filter with `mesh` and a mesh renderer with the built-in material of that name.
void AddMeshLook(engine::SceneObject& object, assets::Mesh* mesh,
                 std::string_view material = assets::BuiltinResources::kDefaultMaterial);

// A template of the built-in unit cube drawn with the built-in material of that name, for scripts to copy;
// it has no collider, and the scene gives it the collider, place and size its copies need.
std::unique_ptr<engine::SceneObject> MakeCubeTemplate(
    engine::Engine& engine, std::string name = "Cube",
    std::string_view material = assets::BuiltinResources::kDefaultMaterial);

// The unit cube, with its box collider, is physics::CreatePrimitiveCube (platform/physics/primitives.h).
// A unit quad in the active scene, or under `parent`: mesh filter and mesh renderer with the default
// material, and no collider, so touches pass it.
engine::SceneObject& CreatePrimitiveQuad(engine::Engine& engine, std::string name = "Quad",
                                         engine::Transform* parent = nullptr);

}  // namespace graphics
