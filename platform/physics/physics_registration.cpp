#include "platform/physics/physics_registration.h"

#include "platform/assets/component_registry.h"
#include "platform/assets/mesh.h"
#include "platform/assets/mesh_filter.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace physics {

namespace {

// Colliders and bodies carry an enabled flag that templates may set.
template <class T>
void ReadEnabled(T& script, assets::FieldReader& read) {
  bool enabled = script.Enabled();
  read("enabled", enabled);
  script.SetEnabled(enabled);
}

}  // namespace

void RegisterPhysicsTypes(assets::ComponentRegistry& registry) {
  registry.Register<BoxCollider>("BoxCollider", [](BoxCollider& c, assets::FieldReader& read) {
    ReadEnabled(c, read);
    read("center", c.center);
    read("size", c.size);
  });
  registry.Register<SphereCollider>("SphereCollider", [](SphereCollider& c, assets::FieldReader& read) {
    ReadEnabled(c, read);
    read("center", c.center);
    read("radius", c.radius);
  });
  registry.Register<MeshCollider>("MeshCollider", [](MeshCollider& c, assets::FieldReader& read) {
    ReadEnabled(c, read);
    engine::Ref<assets::Mesh> mesh;
    read("mesh", mesh);
    if (mesh) {
      c.mesh = CollisionShapeOf(*mesh);
      return;
    }
    // Without a mesh of its own it takes the one its object shows, once the whole template exists.
    MeshCollider* collider = &c;
    read.Scope().AfterHierarchy([collider] {
      if (collider->mesh) return;
      auto* filter = collider->Owner().GetComponent<assets::MeshFilter>();
      if (filter != nullptr && filter->mesh) collider->mesh = CollisionShapeOf(*filter->mesh);
    });
  });
  registry.Register<Rigidbody>("Rigidbody", [](Rigidbody& b, assets::FieldReader& read) {
    ReadEnabled(b, read);
    read("mass", b.mass);
    read("useGravity", b.useGravity);
    read("isKinematic", b.isKinematic);
    read("velocity", b.velocity);
  });
}

}  // namespace physics
