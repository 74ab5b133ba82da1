/*
 * Builds one cell per stored map when enabled and destroys them all when disabled, so the list
 * follows the files on disk. The cells' events lead back here: a tap gathers the selected records
 * anew and hands them to the view manager, and a delete request removes the file first and the
 * cell after it. The vector of cells is the shared state behind selection, deletion and clearing,
 * and each change to it by a deletion is followed by a fresh selection. Outcomes reach the user as
 * popups.
 */
#include "sparse_map_editor/map_grid_controller.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "platform/ar/message_popup.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "sparse_map_editor/map_meta_manager.h"
#include "sparse_map_editor/map_session.h"
#include "sparse_map_editor/view_manager.h"

namespace SpatialMap_SparseSpatialMap {

engine::OperationList MapGridController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("ClearAll", &MapGridController::ClearAll)};
  return kOperations;
}

void MapGridController::OnEnabled() {
  engine::Engine& engine = GetEngine();
  if (!MapCellTemplate) return;
  for (const std::shared_ptr<MapMeta>& meta : MapMetaManager::LoadAll(engine)) {
    engine::SceneObject& object = engine.Instantiate(*MapCellTemplate, &GetTransform(), false);
    object.GetTransform().SetAsLastSibling();
    MapCellController* cell = object.GetComponent<MapCellController>();
    if (!cell) continue;
    cell->SetData(meta);
    // The delete handler keeps its own copy of this reference, so it does not depend on the cell's
    // position in the vector, which shifts as others are deleted.
    const engine::Ref<MapCellController> ref(cell);
    cell->PointerDown.Connect(*this, [this] { OnCellChange(); });
    cell->Delete.Connect(*this, [this, ref] { DeleteCell(ref); });
    cells.push_back(ref);
  }
}

void MapGridController::OnDisabled() {
  for (const auto& cell : cells) {
    if (cell) GetEngine().Destroy(cell->Owner());
  }
  // OnEnabled appends to the vector, so leftovers here would stand beside the new cells the next
  // time the view is shown.
  cells.clear();
}

void MapGridController::OnBeforeFirstFrame() {
  layout = Owner().GetComponent<ui::GridLayoutGroup>();
  rectTransform = Owner().GetComponent<ui::RectTransform>();
  if (!layout || !rectTransform) return;
  // All sizes derive from the grid's width: at 1000 the cells are 900 by 450, with a top padding
  // and spacing of 90.
  const float width = rectTransform->Size().x * 0.9f;
  const int pad = static_cast<int>(width * 0.1f);
  layout->padding.top = pad;
  layout->cellSize = engine::Vector2(width, width * 0.5f);
  layout->spacing = engine::Vector2(static_cast<float>(pad), static_cast<float>(pad));
}

void MapGridController::OnFrame() {
  if (!layout || !rectTransform) return;
  const float top = static_cast<float>(layout->padding.top);
  // Counts one row per child, each a cell plus a gap, and one more gap for the padding: three
  // cells of 450 with gaps of 90 give 540 * 3 + 90 = 1710. Computed every frame, so added and
  // removed cells need no notice of their own.
  const float height = (layout->cellSize.y + top) * static_cast<float>(GetTransform().ChildCount()) + top;
  // The grid hangs from its top edge; only its height changes.
  rectTransform->offsetMin.y = rectTransform->offsetMax.y - height;
}

// Rebuilds the selection from all cells instead of tracking single changes, so it also serves
// after deletions. The records are shared with the cells, not copied, and an empty list is passed
// on too, which tells the manager that nothing is selected.
void MapGridController::OnCellChange() {
  MapMetaList selected;
  for (const auto& cell : cells) {
    if (cell && cell->Selected()) selected.push_back(cell->GetMapMeta());
  }
  if (ViewManager* manager = ViewManager::Instance.Get(GetEngine()).Get())
    manager->SelectMaps(std::move(selected));
}

void MapGridController::DeleteCell(const engine::Ref<MapCellController>& cell) {
  const auto it = std::find(cells.begin(), cells.end(), cell);
  if (it == cells.end() || !cell) return;
  engine::Engine& engine = GetEngine();
  std::string failure;
  // Only a failure with a reason stops here. Delete also returns false, with the reason left
  // empty, when the file is already gone, and then the cell is removed as if the deletion had
  // worked.
  if (cell->GetMapMeta() && !MapMetaManager::Delete(engine, *cell->GetMapMeta(), &failure) &&
      !failure.empty()) {
    // The file stays, so the map stays listed.
    ar::MessagePopup::Of(engine).EnqueueMessage(
        "NOT DELETED: {(Sample) Meta Data} of " + cell->GetMapMeta()->Map.Name + ": " + failure,
        kPopupSeconds);
    return;
  }
  // The parameter refers to the handler's own reference, not to the vector's element, so it still
  // names the cell after the erase. OnCellChange comes after it so that the deleted map drops out
  // of the selection.
  cells.erase(it);
  engine.Destroy(cell->Owner());
  OnCellChange();
  const std::string lineBreak(engine.Platform().LineBreak());
  ar::MessagePopup::Of(engine).EnqueueMessage("DELETED: {(Sample) Meta Data}" + lineBreak +
                                                  "NOT DELETED: {Map Cache, Map on Server}" + lineBreak +
                                                  "Use recycle bin button to delete map cache" + lineBreak +
                                                  "Use web develop center to manage maps on server",
                                              kPopupSeconds);
}

void MapGridController::ClearAll() {
  engine::Engine& engine = GetEngine();
  ViewManager* manager = ViewManager::Instance.Get(engine).Get();
  // With this flag set, the metadata files and the cells are left alone and only the map cache is
  // cleared. Without a view manager both are cleared.
  const bool cacheOnly = manager && manager->MainViewRecycleBinClearMapCacheOnly;
  // The maps whose file could not be deleted stay listed, and the user is told which.
  std::string kept;
  std::string keptReason;
  if (!cacheOnly) {
    std::vector<engine::Ref<MapCellController>> remaining;
    for (const auto& cell : cells) {
      if (!cell) continue;
      std::string reason;
      if (cell->GetMapMeta() && !MapMetaManager::Delete(engine, *cell->GetMapMeta(), &reason) &&
          !reason.empty()) {
        kept += (kept.empty() ? "" : ", ") + cell->GetMapMeta()->Map.Name;
        // The popup names every map that was kept but gives just the first reason.
        if (keptReason.empty()) keptReason = reason;
        remaining.push_back(cell);
        continue;
      }
      engine.Destroy(cell->Owner());
    }
    // Swapped in after the loop, as the loop still walks the old vector.
    cells = std::move(remaining);
  }
  std::string failure;
  // The metadata files may already be gone at this point, so a failing cache is noted rather than
  // passed on; the selection and the popup below must still be brought up to date.
  try {
    MapSession::ClearCache(engine);
  } catch (const std::exception& e) {
    failure = e.what();
    engine.GetLog().Error("Fail to clear map cache: " + failure);
  }
  OnCellChange();
  const std::string lineBreak(engine.Platform().LineBreak());
  std::string message;
  // Kept maps come first, with a cache failure added to them; a cache failure alone is next, and
  // the two success texts are used only when nothing failed.
  if (!kept.empty()) {
    message = "NOT DELETED: {(Sample) Meta Data} of " + kept + ": " + keptReason;
    if (!failure.empty()) message += lineBreak + "Fail to clear map cache: " + failure;
  } else if (!failure.empty()) {
    message = "Fail to clear map cache: " + failure;
  } else if (cacheOnly) {
    message = "DELETED: {Map Cache}" + lineBreak + "NOT DELETED: {Map on Server, (Sample) Meta Data}" +
              lineBreak + "Use web develop center to manage maps on server";
  } else {
    message = "DELETED: {(Sample) Meta Data, Map Cache}" + lineBreak + "NOT DELETED: {Map on Server}" +
              lineBreak + "Use web develop center to manage maps on server";
  }
  ar::MessagePopup::Of(engine).EnqueueMessage(message, kPopupSeconds);
}

}  // namespace SpatialMap_SparseSpatialMap
