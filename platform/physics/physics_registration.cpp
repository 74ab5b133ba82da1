#include "platform/physics/physics_registration.h"

#include "platform/assets/component_registry.h"
#include "platform/assets/mesh.h"
#include "platform/graphics/mesh_filter.h"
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
  // The other fields come from each type's field list.
  registry.Register<BoxCollider>("BoxCollider", ReadEnabled<BoxCollider>);
  registry.Register<SphereCollider>("SphereCollider", ReadEnabled<SphereCollider>);
  // Its mesh is read from a mesh resource into a collision shape.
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
      auto* filter = collider->Owner().GetComponent<graphics::MeshFilter>();
      if (filter != nullptr && filter->mesh) collider->mesh = CollisionShapeOf(*filter->mesh);
    });
  });
  registry.Register<Rigidbody>("Rigidbody", ReadEnabled<Rigidbody>);
}

}  // namespace physics
