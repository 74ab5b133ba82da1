#pragma once
// The main view's sliding dock: a tap on the screen outside every UI element slides it in or out, one
// screen width per second; its open button shows while it is away.

#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/engine/task.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"

namespace SpatialMap_SparseSpatialMap {

class MapDockController : public engine::Script {
 public:
  engine::Ref<ui::Button> OpenButton;

  void ShowAndHide(bool isShow);

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("OpenButton", OpenButton);
    v("rectTransform", engine::State(rectTransform));
  }

 protected:
  void OnCreated() override;
  void OnFrame() override;

 private:
  engine::Task Show();
  engine::Task Hide();
  bool Tapped() const;
  void SetOffsets(float left, float right);

  engine::Ref<ui::RectTransform> rectTransform;
};

}  // namespace SpatialMap_SparseSpatialMap
