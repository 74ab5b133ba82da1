#pragma once
// A UI element that shows a texture as it is, such as a captured camera frame.

#include "platform/engine/ref.h"
#include "platform/engine/texture.h"
#include "platform/ui/graphic.h"

namespace ui {

class RawImage : public Graphic {
 public:
  engine::Ref<engine::Texture> texture;

  template <class V>
  void Fields(V& v) {
    v("texture", texture);
  }
};

}  // namespace ui
