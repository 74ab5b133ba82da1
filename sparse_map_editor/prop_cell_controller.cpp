/*
 * Keeps a copy of the template for the drag code, shows its picture, and on press and release
 * changes the tint before raising the event.
 */
#include "sparse_map_editor/prop_cell_controller.h"

namespace SpatialMap_SparseSpatialMap {

engine::OperationList PropCellController::Operations() const {
  // The scene builder connects the cell's pointer trigger by these strings, so renaming one means
  // changing both places.
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("OnPointerDown", &PropCellController::OnPointerDown),
      engine::MakeOperation("OnPointerUp", &PropCellController::OnPointerUp),
  };
  return kOperations;
}

void PropCellController::SetData(const SpatialMap_SparseSpatialMap::Templet& templet) {
  templet_ = templet;
  if (Icon) Icon->picture = templet.Icon;
}

void PropCellController::OnPointerDown() {
  if (Icon) Icon->color = kPressedTint;
  PointerDown.Raise();
}

void PropCellController::OnPointerUp() {
  if (Icon) Icon->color = kReleasedTint;
  PointerUp.Raise();
}

}  // namespace SpatialMap_SparseSpatialMap
