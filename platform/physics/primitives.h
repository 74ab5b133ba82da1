#pragma once
// Ready-made scene objects of simple shapes that rays and bodies hit.

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace physics {

// A unit cube named "Cube" in the active scene: mesh filter, mesh renderer with the default material and a
// box collider.
engine::SceneObject& CreatePrimitiveCube(engine::Engine& engine);

}  // namespace physics
