#include "platform/assets/component_registry.h"
#include "platform/assets/gltf_loader.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/mesh.h"
#include "platform/assets/mesh_filter.h"
#include "platform/assets/mesh_renderer.h"
#include "platform/assets/texture2d.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"

namespace assets {

namespace {

// Script-based components carry an enabled flag that templates may set.
template <class T>
void ReadEnabled(T& script, FieldReader& read) {
  bool enabled = script.Enabled();
  read("enabled", enabled);
  script.SetEnabled(enabled);
}

std::vector<std::unique_ptr<engine::Object>> LoadPicture(const ResourceFile& file) {
  std::vector<std::unique_ptr<engine::Object>> out;
  auto texture = std::make_unique<Texture2D>(DecodeImage(file.bytes, file.pixels));
  texture->SetName(file.name);
  out.push_back(std::move(texture));
  return out;
}

}  // namespace

void ComponentRegistry::RegisterBuiltins(engine::Engine&) {
  Register<MeshFilter>("MeshFilter", [](MeshFilter& f, FieldReader& read) { read("mesh", f.mesh); });
  Register<MeshRenderer>("MeshRenderer", [](MeshRenderer& r, FieldReader& read) {
    read("enabled", r.enabled);
    read("material", r.material);
  });
  Register<physics::BoxCollider>("BoxCollider", [](physics::BoxCollider& c, FieldReader& read) {
    ReadEnabled(c, read);
    read("center", c.center);
    read("size", c.size);
  });
  Register<physics::SphereCollider>("SphereCollider", [](physics::SphereCollider& c, FieldReader& read) {
    ReadEnabled(c, read);
    read("center", c.center);
    read("radius", c.radius);
  });
  Register<physics::MeshCollider>("MeshCollider", [](physics::MeshCollider& c, FieldReader& read) {
    ReadEnabled(c, read);
    engine::Ref<Mesh> mesh;
    read("mesh", mesh);
    if (mesh) {
      c.mesh = mesh->CollisionShape();
      return;
    }
    // Without a mesh of its own it takes the one its object shows, once the whole template exists.
    physics::MeshCollider* collider = &c;
    read.Scope().AfterHierarchy([collider] {
      if (collider->mesh) return;
      if (auto* filter = collider->Owner().GetComponent<MeshFilter>(); filter != nullptr && filter->mesh) {
        collider->mesh = filter->mesh->CollisionShape();
      }
    });
  });
  Register<physics::Rigidbody>("Rigidbody", [](physics::Rigidbody& b, FieldReader& read) {
    ReadEnabled(b, read);
    read("mass", b.mass);
    read("useGravity", b.useGravity);
    read("isKinematic", b.isKinematic);
    read("velocity", b.velocity);
  });

  for (const char* extension : {".png", ".jpg", ".jpeg"}) RegisterResourceLoader(extension, LoadPicture);
  for (const char* extension : {".glb", ".gltf"}) RegisterResourceLoader(extension, LoadGltf);
}

}  // namespace assets
