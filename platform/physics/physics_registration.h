#pragma once
// The physics module's component types that archive templates may use: BoxCollider, SphereCollider,
// MeshCollider (its object's own mesh when it names none) and Rigidbody.

namespace assets {
class ComponentRegistry;
}

namespace physics {

void RegisterPhysicsTypes(assets::ComponentRegistry& registry);

}  // namespace physics
