#pragma once
// One block of the dense mesh in the scene: its triangles, drawn by the object's mesh renderer and hit by
// its mesh collider.

#include <cstdint>
#include <memory>

#include "platform/assets/mesh.h"
#include "platform/engine/component.h"

namespace ar {

class DenseMeshBlock : public engine::Component {
 public:
  std::uint64_t Id() const { return id_; }
  int Version() const { return version_; }
  const assets::Mesh* Mesh() const { return mesh_.get(); }

 private:
  friend class DenseSpatialMapBuilder;
  std::uint64_t id_ = 0;
  int version_ = -1;
  // Shared so a copied block keeps drawing the same triangles.
  std::shared_ptr<assets::Mesh> mesh_;
};

}  // namespace ar
