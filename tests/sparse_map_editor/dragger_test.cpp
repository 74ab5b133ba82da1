// Prop placement in the edit view, on the simulator's wall of points two metres in front of the camera:
// making props from a cell, selecting them by a tap, moving them freely or along the map, and deleting them.

#include <gtest/gtest.h>

#include "platform/engine/transform.h"
#include "platform/ui/image.h"
#include "platform/ui/touch_gesture_controller.h"
#include "sparse_map_editor/dragger.h"
#include "sparse_map_editor/prop_cell_controller.h"
#include "sparse_map_editor/prop_collection.h"
#include "tests/sparse_map_editor/editor_fixture.h"

namespace SpatialMap_SparseSpatialMap::testing {
namespace {

class DraggerTest : public EditorTest {
 protected:
  // The edit view of a stored map, localised, with the dragger on the session.
  void OpenEditView() {
    StoreMap("Room");
    Load();
    Press("MapGrid/=Room");
    Press("Edit");
    Drag().SetMapSession(Manager().Session());
    ASSERT_TRUE(StepUntilPopup("Localized map {name = Room}"));
  }

  Dragger& Drag() {
    engine::Transform* object = Manager().EditView->GetTransform().Find("PropDragger");
    if (!object) throw std::runtime_error("no PropDragger");
    return *object->Owner().GetComponent<Dragger>();
  }

  // A cell of the first template, as the grid makes them.
  PropCellController& Cell() {
    if (!cell_) {
      engine::SceneObject& object = Engine().CreateObject("CellCube", &Manager().EditView->GetTransform());
      object.AddComponentWith<ui::RectTransform>([](ui::RectTransform& r) {
        r.anchorMin = r.anchorMax = {0, 0};
        r.offsetMin = {0, 0};
        r.offsetMax = {140, 140};
      });
      cell_ = object.AddComponent<PropCellController>();
      cell_->SetData(PropCollection::Instance.Get(Engine())->Templets.at(0));
    }
    return *cell_;
  }

  engine::Ref<PropCellController> cell_;
};

TEST_F(DraggerTest, APropDraggedOntoTheMapIsPlacedAndSelected) {
  OpenEditView();
  std::vector<engine::Ref<engine::SceneObject>> created;
  engine::Connection connection =
      Drag().CreateObject.Connect([&](engine::Ref<engine::SceneObject> obj) { created.push_back(obj); });
  Drag().StartCreate(Cell());
  ASSERT_NE(Drag().Candidate(), nullptr);
  EXPECT_EQ(Drag().Candidate()->Name(), "Cube");
  EXPECT_FALSE(Drag().Candidate()->ActiveSelf());
  PressFinger(0, ScreenCentre());
  StepFrames();
  ASSERT_TRUE(Drag().Candidate()->ActiveSelf());
  EXPECT_NEAR(Drag().Candidate()->GetTransform().Position().y, 0.1f, 0.06f);
  engine::SceneObject* made = Drag().Candidate();
  Drag().StopCreate();
  ReleaseFinger(0);
  StepFrames();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].Get(), made);
  EXPECT_EQ(Drag().Selection(), made);
  ASSERT_NE(Drag().Outline(), nullptr);
  EXPECT_TRUE(Drag().Outline()->ActiveInHierarchy());
  EXPECT_TRUE(Drag().TouchControl()->IsOn());
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap::testing
