#pragma once
// The list of stored maps in the main view: one cell per metadata file, rebuilt each time the view is
// shown; passes the selection to the view manager and offers deleting one map or all of them.

#include <vector>

#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "sparse_map_editor/map_cell_controller.h"

namespace SpatialMap_SparseSpatialMap {

class MapGridController : public engine::Script {
 public:
  static constexpr float kPopupSeconds = 5;

  // A template of one cell, carrying a MapCellController.
  engine::Ref<engine::SceneObject> MapCellTemplate;

  int CellCount() const { return static_cast<int>(cells.size()); }
  const std::vector<engine::Ref<MapCellController>>& Cells() const { return cells; }
  void ClearAll();

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("MapCellTemplate", MapCellTemplate);
    v("layout", engine::State(layout));
    v("rectTransform", engine::State(rectTransform));
    v("cells", engine::State(cells));
  }

 protected:
  void OnEnabled() override;
  void OnBeforeFirstFrame() override;
  void OnFrame() override;
  void OnDisabled() override;

 private:
  void OnCellChange();
  void DeleteCell(const engine::Ref<MapCellController>& cell);

  engine::Ref<ui::GridLayoutGroup> layout;
  engine::Ref<ui::RectTransform> rectTransform;
  std::vector<engine::Ref<MapCellController>> cells;
};

}  // namespace SpatialMap_SparseSpatialMap
