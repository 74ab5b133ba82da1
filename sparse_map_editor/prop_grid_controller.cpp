#include "sparse_map_editor/prop_grid_controller.h"

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "sparse_map_editor/prop_collection.h"

namespace SpatialMap_SparseSpatialMap {

void PropGridController::OnBeforeFirstFrame() {
  layout = Owner().GetComponent<ui::GridLayoutGroup>();
  rectTransform = Owner().GetComponent<ui::RectTransform>();
  if (layout && rectTransform) {
    // In double precision, so that round heights give round sizes (200 gives 140 and 14, not 13).
    const double a = static_cast<double>(rectTransform->Size().y) * kCellShare;
    const int pad = static_cast<int>(a * kPadShare);
    layout->padding.left = pad;
    layout->cellSize = engine::Vector2(static_cast<float>(a));
    layout->spacing = engine::Vector2(static_cast<float>(pad), static_cast<float>(pad));
  }
  engine::Engine& engine = GetEngine();
  const PropCollection* collection = PropCollection::Instance.Get(engine).Get();
  if (!PropCellTemplate || !collection) return;
  for (const Templet& templet : collection->Templets) {
    engine::SceneObject& object = engine.Instantiate(*PropCellTemplate, &GetTransform(), false);
    object.GetTransform().SetAsLastSibling();
    // Named apart from the template, so a search by a template's name finds only props.
    if (templet.Object) object.SetName(std::string(kCellPrefix) + templet.Object->Name());
    PropCellController* cell = object.GetComponent<PropCellController>();
    if (!cell) continue;
    cell->SetData(templet);
    const engine::Ref<PropCellController> ref(cell);
    cell->PointerDown.Connect(*this, [this, ref] {
      if (PropDragger && ref) PropDragger->StartCreate(*ref);
    });
    cell->PointerUp.Connect(*this, [this] {
      if (PropDragger) PropDragger->StopCreate();
    });
    cells.push_back(ref);
  }
}

void PropGridController::OnFrame() {
  if (!layout || !rectTransform) return;
  const float left = static_cast<float>(layout->padding.left);
  const float overflow = (layout->cellSize.x + left) * static_cast<float>(GetTransform().ChildCount()) +
                         left - rectTransform->Size().x;
  // Grown by the overflow, so the row is exactly as wide as its content from the next frame on, whatever
  // offset the grid started with.
  if (overflow > 0) rectTransform->offsetMax.x += overflow;
}

}  // namespace SpatialMap_SparseSpatialMap
