#pragma once
// Ready-made scene objects of simple shapes.

namespace engine {
class Engine;
class SceneObject;
}  // namespace engine

namespace assets {

// A unit cube named "Cube" in the active scene: mesh filter, mesh renderer with the default material and a
// box collider.
engine::SceneObject& CreatePrimitiveCube(engine::Engine& engine);

}  // namespace assets
