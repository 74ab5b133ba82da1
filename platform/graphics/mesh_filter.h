#pragma once
// Holds the mesh its object shows.

#include "platform/assets/mesh.h"
#include "platform/engine/component.h"
#include "platform/engine/ref.h"

namespace graphics {

class MeshFilter : public engine::Component {
 public:
  engine::Ref<assets::Mesh> mesh;
  template <class V>
  void Fields(V& v) {
    v("mesh", mesh);
  }
};

}  // namespace graphics
