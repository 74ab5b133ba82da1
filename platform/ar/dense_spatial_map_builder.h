#pragma once
// The dense map builder of an AR session: meshes the room as the device sees it, one child object per
// mesh block, each drawn in the mesh colour and carrying a mesh collider for physics.

#include <memory>
#include <vector>

#include "platform/ar/dense_mesh_block.h"
#include "platform/ar/map_system.h"
#include "platform/assets/material.h"
#include "platform/engine/color.h"
#include "platform/engine/live_list.h"
#include "platform/engine/script.h"

namespace ar {

class DenseSpatialMapBuilder : public MapFrameListener {
 public:
  DenseSpatialMapBuilder();
  // A copy takes the colour and the render switch, not the blocks.
  DenseSpatialMapBuilder(const DenseSpatialMapBuilder& other);
  ~DenseSpatialMapBuilder() override;

  std::vector<DenseMeshBlock*> MeshBlocks() const;

  engine::Color MeshColor() const { return material_->color; }
  void SetMeshColor(engine::Color color) { material_->color = color; }
  bool RenderMesh() const { return renderMesh_; }
  // Hiding the mesh keeps its colliders.
  void SetRenderMesh(bool render);
  // The one material every block is drawn with.
  const assets::Material& MeshMaterial() const { return *material_; }

  void UpdateMapping() override;

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  std::unique_ptr<assets::Material> material_;
  bool renderMesh_ = true;
  engine::LiveList<DenseMeshBlock> blocks_;
};

}  // namespace ar
