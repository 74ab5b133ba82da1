#pragma once
// A UI element that shows a picture, tinted by its colour; without a picture it is a plain coloured box.

#include "platform/engine/ref.h"
#include "platform/engine/texture.h"
#include "platform/ui/graphic.h"

namespace ui {

class Image : public Graphic {
 public:
  engine::Ref<engine::Texture> picture;
  // A border of this width in pixels drawn inside its rectangle, when not transparent.
  engine::Color outline{0, 0, 0, 0};
  float outlineWidth = 0;

  template <class V>
  void Fields(V& v) {
    v("picture", picture);
  }
};

}  // namespace ui
