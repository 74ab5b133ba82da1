/*
 * Turns a model's node table into scene objects and tells beforehand how deep they will nest.
 * BuildUnder recurses through the children and marks nodes as it enters them; Depth repeats that
 * walk with a stack of its own. Both must keep the same order and the same rule for extra objects,
 * or the depth found is not the depth built.
 */
#include "platform/assets/model.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/assets/mesh_filter.h"
#include "platform/assets/mesh_renderer.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"

namespace assets {

namespace {

void AddDrawing(engine::SceneObject& object, const Model::Primitive& primitive) {
  object.AddComponentWith<MeshFilter>([&](MeshFilter& f) { f.mesh = primitive.mesh; });
  object.AddComponentWith<MeshRenderer>([&](MeshRenderer& r) { r.material = primitive.material; });
}

engine::SceneObject& MakeChild(engine::SceneObject& parent, std::string name) {
  return parent.GetEngine().CreateObject(std::move(name), &parent.GetTransform());
}

}  // namespace

void Model::BuildUnder(engine::SceneObject& parent) const {
  std::vector<bool> built(nodes.size(), false);
  std::function<void(int, engine::SceneObject&)> build = [&](int index, engine::SceneObject& under) {
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size() || built[index]) return;
    built[index] = true;  // a node used twice, or a cycle, is built once
    const Node& node = nodes[index];
    engine::SceneObject& object = MakeChild(under, node.name);
    object.GetTransform().SetLocalPosition(node.position);
    object.GetTransform().SetLocalRotation(node.rotation);
    object.GetTransform().SetLocalScale(node.scale);
    if (node.primitives.size() == 1) {
      AddDrawing(object, node.primitives.front());
    } else {
      // Without primitives the node stays a bare object; two on a node "arm" become children "arm
      // 0" and "arm 1", made before the node's own children.
      for (std::size_t i = 0; i < node.primitives.size(); ++i) {
        AddDrawing(MakeChild(object, node.name + " " + std::to_string(i)), node.primitives[i]);
      }
    }
    for (int child : node.children) build(child, object);
  };
  for (int root : roots) build(root, parent);
}

std::size_t Model::Depth() const {
  // Visits the nodes in the order BuildUnder builds them, so a node reached twice counts where it is built.
  std::vector<bool> seen(nodes.size(), false);
  // Node and level, pushed in reverse so that the first child is popped first. If root 0 has
  // children 1 and 2, and 1 also has child 2, node 2 is popped at level 3 and its entry at level 2
  // is then skipped.
  std::vector<std::pair<int, std::size_t>> stack;
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.emplace_back(*root, 1);
  std::size_t deepest = 0;
  while (!stack.empty()) {
    const auto [index, depth] = stack.back();
    stack.pop_back();
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size() || seen[index]) continue;
    seen[index] = true;
    const Node& node = nodes[index];
    // Several primitives hang one level below their node, even if it has no children.
    deepest = std::max(deepest, node.primitives.size() > 1 ? depth + 1 : depth);
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
      stack.emplace_back(*child, depth + 1);
  }
  return deepest;
}

}  // namespace assets
