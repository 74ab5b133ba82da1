#pragma once
// Draws its object's mesh with a material while enabled.

#include "platform/assets/material.h"
#include "platform/engine/component.h"
#include "platform/engine/ref.h"

namespace graphics {

class MeshRenderer : public engine::Component {
 public:
  bool enabled = true;
  engine::Ref<assets::Material> material;
  template <class V>
  void Fields(V& v) {
    v("enabled", enabled);
    v("material", material);
  }
};

}  // namespace graphics
