// The map building demos: the point and block counts, dragging the cube onto sparse points or the dense
// mesh, and the switch between the two.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/ui/touch_gesture_controller.h"
#include "tests/support/vector_near.h"
#include "tests/tracking_demos/demo_fixture.h"

namespace tracking_demos::testing {
namespace {

// Tests set up the room before loading the scene, then act through touches and read the result
// from the status panel and the cube's position.
class MapBuildingTest : public DemoTest {
 protected:
  // A wall of points 5 cm apart, 2 m in front of the camera, and a meshed floor 1 m below it.
  void Room() {
    // 41 columns by 41 rows make 1681 points, reaching 1 m to each side of the middle and 1 m up
    // and down. The sparse test expects exactly this number on the panel.
    std::vector<engine::Vector3> wall;
    for (int x = -20; x <= 20; ++x) {
      for (int y = -20; y <= 20; ++y) wall.emplace_back(x * 0.05f, y * 0.05f, 2.0f);
    }
    Points().AddPoints(wall);
    Mesher().AddFloor(-1, 6);
  }
  // Steps a frame after each change, so that the press, the move and the release are each seen in
  // a frame of their own. The cube is placed by the moved frame, so the end of the drag decides
  // where it goes, not the start.
  void Drag(engine::Vector2 from, engine::Vector2 to) {
    PressFinger(0, from);
    StepFrames();
    MoveFinger(0, to);
    StepFrames();
    ReleaseFinger(0);
    StepFrames();
  }
  // Returns a panel line counted from 1: for 3 it skips two newlines. The panel must have that
  // many lines, because a failed find makes npos + 1, which is 0, and the search starts again at
  // the top. For the last line the length is oversized and substr cuts it at the end.
  std::string Line(int number) {
    const std::string panel = Panel();
    std::size_t begin = 0;
    for (int i = 1; i < number; ++i) begin = panel.find('\n', begin) + 1;
    return panel.substr(begin, panel.find('\n', begin) - begin);
  }
  // Screen y counts up from the bottom, so the floor is hit at 200 and the empty space above the
  // wall at 1850.
  static constexpr engine::Vector2 kOnWall{540, 960};
  static constexpr engine::Vector2 kOnFloor{540, 200};
  static constexpr engine::Vector2 kOnNothing{540, 1850};
};

TEST_F(MapBuildingTest, TheSparseMapCountsThePointsItSawAndADragPutsTheCubeOnOne) {
  Room();
  Load("MapBuilding_Sparse");
  StepFrames(2);
  EXPECT_EQ(Line(3), "Sparse Point Cloud Count: 1681");
  EXPECT_EQ(Line(4), "Cube Location: Air");

  const engine::Vector3 start = PositionOf("Cube");
  Drag(kOnWall, kOnNothing);  // the drag's moved frame is over the sky, where the map has no point
  EXPECT_EQ(PositionOf("Cube"), start);
  EXPECT_EQ(Line(4), "Cube Location: Air");

  Drag(kOnNothing, kOnWall);
  EXPECT_NEAR(PositionOf("Cube").z, 2.0f, 1e-4f);
  // The chosen point need not lie exactly under the finger, so x may be off by a little more than
  // the 5 cm between points.
  EXPECT_NEAR(PositionOf("Cube").x, 0.0f, 0.06f);
  EXPECT_EQ(Line(4), "Cube Location: On Sparse Spatial Map");
}

// The map's hit points are its own: with the camera fixed at the centre the map's object is moved and
// turned, and the cube goes to the hit point as the map's transform puts it in the world.
TEST_F(MapBuildingTest, ADragPutsTheCubeAtTheHitPointOfAMovedAndTurnedMap) {
  Room();
  Load("MapBuilding_Sparse");
  Engine().FindObjectOfType<ar::ArSession>()->centerMode = ar::CenterMode::Camera;
  Sim().SetCameraPose(ar::Pose{{0.1f, 0.05f, 0}, engine::EulerToQuaternion({0, 8, 0})});
  StepFrames(3);
  const ar::SparseSpatialMapWorker& worker = *Engine().FindObjectOfType<ar::SparseSpatialMapWorker>();
  ar::SparseSpatialMap* map = worker.LocalizedMap();
  ASSERT_NE(map, nullptr);
  ASSERT_GT(glm::length(map->GetTransform().Position()), 0.05f) << "the map's object is moved";
  const engine::Vector2 view{kOnWall.x / static_cast<float>(Engine().GetScreen().Width()),
                             kOnWall.y / static_cast<float>(Engine().GetScreen().Height())};
  const std::vector<engine::Vector3> points = map->HitTest(view);
  ASSERT_FALSE(points.empty());
  const engine::Vector3 expected = map->GetTransform().TransformPoint(points.front());
  Drag(kOnNothing, kOnWall);
  armod::testing::ExpectVectorNear(expected, PositionOf("Cube"), 1e-3f);
}

TEST_F(MapBuildingTest, NothingIsSensedWhileNotTrackingAndAStationaryFingerDragsNothing) {
  Room();
  // Set before the scene loads, so that not even the first frame can add points or mesh blocks.
  Sim().SetWorldTrackingStatus(ar::TrackingStatus::NotTracking);
  Load("MapBuilding_Sparse_Dense");
  StepFrames(3);
  EXPECT_EQ(Line(3), "Sparse Point Cloud Count: 0");
  EXPECT_EQ(Line(4), "Dense Mesh Block Count: 0");
  EXPECT_EQ(Line(5), "Cube Location: -");

  Sim().SetWorldTrackingStatus(ar::TrackingStatus::Tracking);
  StepFrames(2);
  // After tracking returns, the test only asks that sensing has begun, not how much has been
  // mapped in two frames.
  EXPECT_NE(Line(3), "Sparse Point Cloud Count: 0");
  EXPECT_NE(Line(4), "Dense Mesh Block Count: 0");
  const engine::Vector3 start = PositionOf("Cube");
  PressFinger(0, kOnWall);
  // The finger rests where a drag would put the cube on the wall, so an unchanged position shows
  // that a touch without movement does nothing.
  StepFrames(4);
  ReleaseFinger(0);
  StepFrames();
  EXPECT_EQ(PositionOf("Cube"), start);
}

TEST_F(MapBuildingTest, TheSwitchSendsTheNextDragToTheDenseMeshAndBack) {
  Room();
  Load("MapBuilding_Sparse_Dense");
  StepFrames(2);
  EXPECT_EQ(Line(8), "\tMove to Sparse Spatial Map Point: One Finger Move");
  Drag(kOnNothing, kOnWall);
  EXPECT_EQ(Line(5), "Cube Location: On Sparse Spatial Map");
  const engine::Vector3 onWall = PositionOf("Cube");

  Press("SwitchMoveLocationButton");
  EXPECT_EQ(Line(8), "\tMove to Dense Spatial Map Mesh: One Finger Move");
  // The switch changes only where the next drag looks; the cube stays where it was put.
  EXPECT_EQ(PositionOf("Cube"), onWall);

  Drag(kOnWall, kOnNothing);  // no collider up there
  EXPECT_EQ(PositionOf("Cube"), onWall);
  // A drag that hits nothing keeps the old text too: the line tells where the cube was last
  // placed, not which mode is on.
  EXPECT_EQ(Line(5), "Cube Location: On Sparse Spatial Map");

  Drag(kOnNothing, kOnFloor);
  // The floor of the room is at y = -1, so the cube's position is the point hit on the mesh.
  EXPECT_NEAR(PositionOf("Cube").y, -1.0f, 1e-4f);
  EXPECT_EQ(Line(5), "Cube Location: On Dense Spatial Map");

  Press("SwitchMoveLocationButton");
  Drag(kOnNothing, kOnWall);
  EXPECT_NEAR(PositionOf("Cube").z, 2.0f, 1e-4f);
  EXPECT_EQ(Line(5), "Cube Location: On Sparse Spatial Map");
}

TEST_F(MapBuildingTest, TheCubeOnlyScales) {
  for (const char* scene : {"MapBuilding_Sparse", "MapBuilding_Sparse_Dense"}) {
    Load(scene);
    auto& gestures = *Engine().Find("Cube")->GetComponent<ui::TouchGestureController>();
    ASSERT_TRUE(gestures.IsOn()) << scene;
    // The gesture controller's own one-finger drag is off because the demo uses that gesture to
    // place the cube, and the two would both move it.
    EXPECT_EQ(gestures.OneFingerDrag(), ui::OneFingerDragMode::None);
    EXPECT_EQ(gestures.TwoFingerDrag(), ui::TwoFingerDragMode::None);
    EXPECT_TRUE(gestures.TwoFingerScale());
    EXPECT_FALSE(gestures.TwoFingerRotate());
    EXPECT_NEAR(Engine().Find("Cube")->GetTransform().LocalScale().x, 0.1f, 1e-6f);
  }
}

}  // namespace
}  // namespace tracking_demos::testing
