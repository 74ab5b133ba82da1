#pragma once
// A node hierarchy read from a glTF file, with the meshes and materials of its nodes; templates build
// scene objects from it.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace engine {
class SceneObject;
}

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

  // Makes the hierarchy as children of `parent`: one object a node, carrying a mesh filter and a mesh
  // renderer for a node with one primitive, or one child object of each for a node with several.
  void BuildUnder(engine::SceneObject& parent) const;
  // How many levels of objects BuildUnder makes below the parent; found without recursion.
  std::size_t Depth() const;
};

}  // namespace assets
