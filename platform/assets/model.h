#pragma once
// A node hierarchy read from a glTF file, with the meshes and materials of its nodes; templates build
// scene objects from it (graphics::BuildModel).

#include <cstddef>
#include <string>
#include <vector>

#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace assets {

class Model : public engine::Object {
 public:
  struct Primitive {
    engine::Ref<Mesh> mesh;
    engine::Ref<Material> material;
  };
  struct Node {
    std::string name;
    engine::Vector3 position{0, 0, 0};
    engine::Quaternion rotation{1, 0, 0, 0};
    engine::Vector3 scale{1, 1, 1};
    std::vector<Primitive> primitives;
    std::vector<int> children;
  };

  std::vector<Node> nodes;
  std::vector<int> roots;

  // How many levels of objects graphics::BuildModel makes below the parent; found without recursion.
  std::size_t Depth() const;
};

}  // namespace assets
