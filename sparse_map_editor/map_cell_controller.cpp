/*
 * Keeps one selected flag and makes the cell's colours and delete button follow it, while taps and
 * deletions go out as events for the list's owner to act on.
 */
#include "sparse_map_editor/map_cell_controller.h"

namespace SpatialMap_SparseSpatialMap {

engine::OperationList MapCellController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("OnPointerDown", &MapCellController::OnPointerDown),
      engine::MakeOperation("OnDelete", &MapCellController::OnDelete),
  };
  return kOperations;
}

void MapCellController::OnCreated() {
  text = Owner().GetComponentInChildren<ui::Text>(true);
  sprite = Owner().GetComponent<ui::Image>();
  // Puts colours, delete button and flag into the unselected state together, whatever the template
  // was set to. It has to follow the two lookups, as Cancel skips a null text or sprite.
  Cancel();
}

void MapCellController::SetData(std::shared_ptr<MapMeta> meta) {
  mapMeta_ = std::move(meta);
  if (text) text->text = mapMeta_ ? mapMeta_->Map.Name : std::string();
}

void MapCellController::OnPointerDown() {
  if (selected_) {
    Cancel();
  } else {
    Selete();
  }
  // Raised after the flip, so a listener that reads Selected() gets the new state.
  PointerDown.Raise();
}

void MapCellController::OnDelete() {
  Delete.Raise();
}

void MapCellController::Selete() {
  if (sprite) sprite->color = kAccent;
  if (text) text->color = kWhite;
  if (DeleteButton) DeleteButton->Owner().SetActive(true);
  selected_ = true;
}

void MapCellController::Cancel() {
  if (sprite) sprite->color = kWhite;
  if (text) text->color = kAccent;
  if (DeleteButton) DeleteButton->Owner().SetActive(false);
  selected_ = false;
}

}  // namespace SpatialMap_SparseSpatialMap
