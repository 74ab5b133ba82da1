#pragma once
// One cell of the prop grid: shows a prop template's picture, turns grey while pressed, and tells of the
// press and the release.

#include "platform/engine/event.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/image.h"
#include "sparse_map_editor/prop_collection.h"

namespace SpatialMap_SparseSpatialMap {

class PropCellController : public engine::Script {
 public:
  static constexpr engine::Color kPressedTint{0.5f, 0.5f, 0.5f, 1};
  static constexpr engine::Color kReleasedTint{1, 1, 1, 1};

  engine::Ref<ui::Image> Icon;
  engine::Event<PropCellController> PointerDown;
  engine::Event<PropCellController> PointerUp;

  void SetData(const SpatialMap_SparseSpatialMap::Templet& templet);
  void OnPointerDown();
  void OnPointerUp();

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Icon", Icon);
    v("PointerDown", PointerDown);
    v("PointerUp", PointerUp);
    v("Templet", engine::State(templet_));
  }

  // The template the cell stands for, from SetData on.
  const SpatialMap_SparseSpatialMap::Templet& Templet() const { return templet_; }

 private:
  SpatialMap_SparseSpatialMap::Templet templet_;
};

}  // namespace SpatialMap_SparseSpatialMap
