#pragma once
// Ready-made scene objects of simple shapes.

#include <string>

namespace engine {
class Engine;
class SceneObject;
class Transform;
}  // namespace engine

namespace assets {

// The unit cube, with its box collider, is physics::CreatePrimitiveCube (platform/physics/primitives.h).
// A unit quad in the active scene, or under `parent`: mesh filter and mesh renderer with the default
// material, and no collider, so touches pass it.
engine::SceneObject& CreatePrimitiveQuad(engine::Engine& engine, std::string name = "Quad",
                                         engine::Transform* parent = nullptr);

}  // namespace assets
