#pragma once
// The scene objects that draw a model read from a glTF file.

#include "platform/assets/model.h"

namespace engine {
class SceneObject;
}

namespace graphics {

// Makes the model's hierarchy as children of `parent`: one object a node, carrying a mesh filter and a
// mesh renderer for a node with one primitive, or one child object of each for a node with several.
void BuildModel(const assets::Model& model, engine::SceneObject& parent);

}  // namespace graphics
