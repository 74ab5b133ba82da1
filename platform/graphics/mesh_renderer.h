#pragma once
// Draws its object's mesh with a material while enabled and its object active in a scene; it is listed in
// its engine's Graphics for as long, which is what the renderer draws.

#include "platform/assets/material.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace graphics {

class MeshRenderer : public engine::Script {
 public:
  engine::Ref<assets::Material> material;
  // The enabled flag is read by the registration, through SetEnabled.
  template <class V>
  void Fields(V& v) {
    v("material", material);
  }

 protected:
  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace graphics
