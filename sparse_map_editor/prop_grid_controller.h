#pragma once
// The edit view's prop grid: one cell per prop template, in the registry's order, laid out in a row along
// the bottom edge. Pressing a cell starts dragging a new prop from its template, releasing it drops the
// prop. The row widens to its content when that is wider than the grid.

#include <vector>

#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "sparse_map_editor/dragger.h"
#include "sparse_map_editor/prop_cell_controller.h"

namespace SpatialMap_SparseSpatialMap {

class PropGridController : public engine::Script {
 public:
  // Cells are this share of the grid's height, and the gaps a tenth of a cell.
  static constexpr double kCellShare = 0.7;
  static constexpr double kPadShare = 0.1;
  // A cell is named this followed by its template's name.
  static constexpr const char* kCellPrefix = "Cell";

  // A template of one cell, carrying a PropCellController.
  engine::Ref<engine::SceneObject> PropCellTemplate;
  // The prop placement that the cells drive.
  engine::Ref<Dragger> PropDragger;

  const std::vector<engine::Ref<PropCellController>>& Cells() const { return cells; }

  template <class V>
  void Fields(V& v) {
    v("PropCellTemplate", PropCellTemplate);
    v("PropDragger", PropDragger);
    v("layout", engine::State(layout));
    v("rectTransform", engine::State(rectTransform));
    v("cells", engine::State(cells));
  }

 protected:
  void OnBeforeFirstFrame() override;
  void OnFrame() override;

 private:
  engine::Ref<ui::GridLayoutGroup> layout;
  engine::Ref<ui::RectTransform> rectTransform;
  std::vector<engine::Ref<PropCellController>> cells;
};

}  // namespace SpatialMap_SparseSpatialMap
