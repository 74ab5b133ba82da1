/*
 * Turns a model's flat node array into a tree of scene objects, depth first from the roots. Nodes
 * name their children by index, and each object is made and placed before its children, which need
 * it as their parent.
 */
#include "platform/graphics/model_objects.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"

namespace graphics {

namespace {

void AddDrawing(engine::SceneObject& object, const assets::Model::Primitive& primitive) {
  object.AddComponentWith<MeshFilter>([&](MeshFilter& f) { f.mesh = primitive.mesh; });
  object.AddComponentWith<MeshRenderer>([&](MeshRenderer& r) { r.material = primitive.material; });
}

engine::SceneObject& MakeChild(engine::SceneObject& parent, std::string name) {
  return parent.GetEngine().CreateObject(std::move(name), &parent.GetTransform());
}

}  // namespace

void BuildModel(const assets::Model& model, engine::SceneObject& parent) {
  const auto& nodes = model.nodes;
  std::vector<bool> built(nodes.size(), false);
  std::function<void(int, engine::SceneObject&)> build = [&](int index, engine::SceneObject& under) {
    // An index outside the array is skipped without an error. A node reached twice stays under the
    // parent that came first.
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size() || built[index]) return;
    built[index] = true;  // a node used twice, or a cycle, is built once
    const assets::Model::Node& node = nodes[index];
    engine::SceneObject& object = MakeChild(under, node.name);
    object.GetTransform().SetLocalPosition(node.position);
    object.GetTransform().SetLocalRotation(node.rotation);
    object.GetTransform().SetLocalScale(node.scale);
    if (node.primitives.size() == 1) {
      AddDrawing(object, node.primitives.front());
    } else {
      // A node "Wheel" with two primitives gets children "Wheel 0" and "Wheel 1". With none, the
      // object stays bare but still carries its transform for the nodes below it.
      for (std::size_t i = 0; i < node.primitives.size(); ++i) {
        AddDrawing(MakeChild(object, node.name + " " + std::to_string(i)), node.primitives[i]);
      }
    }
    for (int child : node.children) build(child, object);
  };
  for (int root : model.roots) build(root, parent);
}

}  // namespace graphics
