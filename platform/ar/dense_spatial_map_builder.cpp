/*
 * Mirrors the device's dense mesh into the scene, one object per block, matched by block id. While
 * enabled, the builder is registered with MappingSystem; UpdateMapping then creates objects for
 * new ids, places every block the source reports, and rebuilds triangles only where the version
 * changed. The blocks' renderers use the builder's one material.
 */
#include "platform/ar/dense_spatial_map_builder.h"

#include <string>
#include <unordered_map>

#include "platform/ar/ar_system.h"
#include "platform/ar/dense_mesh_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/mesh_collider.h"

namespace ar {

namespace {
constexpr engine::Color kDefaultMeshColor{0.55f, 0.8f, 1.0f, 0.6f};
}

DenseSpatialMapBuilder::DenseSpatialMapBuilder()
    : material_(std::make_unique<assets::Material>("DenseMesh")) {
  material_->color = kDefaultMeshColor;
}

// The copy gets its own material with the same settings. blocks_ is left out, so it does not take
// over the other builder's blocks.
DenseSpatialMapBuilder::DenseSpatialMapBuilder(const DenseSpatialMapBuilder& other)
    : MapFrameListener(other),
      material_(std::make_unique<assets::Material>(*other.material_)),
      renderMesh_(other.renderMesh_) {}

DenseSpatialMapBuilder::~DenseSpatialMapBuilder() = default;

void DenseSpatialMapBuilder::OnEnabled() {
  MappingSystem::Of(GetEngine()).Register(*this);
}

void DenseSpatialMapBuilder::OnDisabled() {
  MappingSystem::Of(GetEngine()).Unregister(*this);
}

std::vector<DenseMeshBlock*> DenseSpatialMapBuilder::MeshBlocks() const {
  std::vector<DenseMeshBlock*> live;
  blocks_.ForEach([&live](DenseMeshBlock& b) {
    // A block whose object is about to be destroyed no longer counts, so UpdateMapping makes a new
    // object if its id is still reported.
    if (!b.Owner().DestroyRequested()) live.push_back(&b);
  });
  return live;
}

void DenseSpatialMapBuilder::SetRenderMesh(bool render) {
  // Kept for blocks created later; the loop switches the existing ones. Colliders are not touched.
  renderMesh_ = render;
  for (DenseMeshBlock* block : MeshBlocks()) {
    if (auto* renderer = block->Owner().GetComponent<graphics::MeshRenderer>()) renderer->SetEnabled(render);
  }
}

void DenseSpatialMapBuilder::UpdateMapping() {
  DenseMeshSource* source = MappingSystem::Of(GetEngine()).GetDenseMeshSource();
  if (!source) return;
  blocks_.Prune();
  std::unordered_map<std::uint64_t, DenseMeshBlock*> byId;
  for (DenseMeshBlock* block : MeshBlocks()) byId[block->id_] = block;

  engine::Engine& engine = GetEngine();
  const Pose deviceToScene = ArSystem::Of(engine).DeviceToScene();
  for (const DenseMeshBlockData& data : source->Blocks()) {
    DenseMeshBlock* block = byId.count(data.id) ? byId[data.id] : nullptr;
    if (!block) {
      engine::SceneObject& object =
          engine.CreateObject("MeshBlock " + std::to_string(data.id), &GetTransform());
      block = object.AddComponent<DenseMeshBlock>();
      block->id_ = data.id;
      object.AddComponent<graphics::MeshFilter>();
      object.AddComponentWith<graphics::MeshRenderer>([&](graphics::MeshRenderer& r) {
        r.material = material_.get();
        r.SetEnabled(renderMesh_);
      });
      object.AddComponent<physics::MeshCollider>();
      blocks_.Add(*block);
    }
    // Done before the version check, so blocks with unchanged triangles also follow a moved
    // session.
    engine::SceneObject& object = block->Owner();
    // Block vertices are in the device's world, which the session may have moved in the scene.
    object.GetTransform().SetPositionAndRotation(deviceToScene.position, deviceToScene.rotation);
    // A new block starts at version -1, so data at version 0 builds its mesh; the next update
    // finds 0 equal to 0 and skips it.
    if (block->version_ == data.version) continue;
    // A new mesh rather than an edit in place, because copied blocks share the old one and would
    // change with it.
    auto mesh = std::make_shared<assets::Mesh>();
    mesh->SetName(object.Name());
    mesh->vertices = data.vertices;
    mesh->indices = data.indices;
    block->mesh_ = mesh;
    block->version_ = data.version;
    if (auto* filter = object.GetComponent<graphics::MeshFilter>()) filter->mesh = mesh.get();
    if (auto* collider = object.GetComponent<physics::MeshCollider>())
      collider->mesh = physics::CollisionShapeOf(*mesh);
  }
}

}  // namespace ar
