// A prop grid cell: its tint follows the press and the release, each raising its event once.

#include <gtest/gtest.h>

#include "platform/ui/event_trigger.h"
#include "platform/ui/rect_transform.h"
#include "sparse_map_editor/prop_cell_controller.h"
#include "tests/sparse_map_editor/editor_fixture.h"

namespace SpatialMap_SparseSpatialMap::testing {
namespace {

using PropCellTest = EditorTest;

// Sends a finger press and release through the event trigger into a prop cell and checks the
// icon's tint and the number of events raised. The cell, its icon and its trigger sit on one
// object under the Canvas, wired by hand, so the path from touch to event is the whole subject.
// The last part disconnects the listeners and calls the handler directly.
TEST_F(PropCellTest, PressAndReleaseTintTheIconAndRaiseOneEventEach) {
  Load();
  auto& cellObject = Engine().CreateObject("PropCell", &Object("Canvas").GetTransform());
  // Equal anchors tie the cell to a single point, at 90 percent of the parent's width and half its
  // height.
  cellObject.AddComponentWith<ui::RectTransform>([](ui::RectTransform& r) {
    r.anchorMin = r.anchorMax = {0.9f, 0.5f};
  });
  auto* icon = cellObject.AddComponent<ui::Image>();
  auto* trigger = cellObject.AddComponent<ui::EventTrigger>();
  auto* cell = cellObject.AddComponentWith<PropCellController>([&](PropCellController& c) { c.Icon = icon; });
  // The handlers are bound by name as strings, so renaming them in PropCellController means
  // changing these lines too.
  trigger->pointerDown.AddPersistent(cell, "OnPointerDown");
  trigger->pointerUp.AddPersistent(cell, "OnPointerUp");
  const Templet& cube = PropCollection::Instance.Get(Engine())->Templets.at(0);
  cell->SetData(cube);
  EXPECT_EQ(cell->Templet().Object, cube.Object);

  int downs = 0;
  int ups = 0;
  engine::Connection down = cell->PointerDown.Connect([&] { ++downs; });
  engine::Connection up = cell->PointerUp.Connect([&] { ++ups; });
  const engine::Vector2 at = cellObject.GetComponent<ui::RectTransform>()->ScreenRect().Center();
  PressFinger(0, at);
  StepFrames();
  EXPECT_EQ(icon->color, PropCellController::kPressedTint);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 0);
  // The release counts wherever the finger is.
  MoveFinger(0, {10, 10});
  StepFrames();
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(icon->color, PropCellController::kReleasedTint);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
  // Without handlers only the tint changes.
  down.Disconnect();
  up.Disconnect();
  // The count of 1 below shows that the disconnected listener is no longer reached.
  cell->OnPointerDown();
  EXPECT_EQ(icon->color, PropCellController::kPressedTint);
  EXPECT_EQ(downs, 1);
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap::testing
