// The camera backdrop and the log overlay in the module's scenes.

#include <gtest/gtest.h>

#include "app/scene_options.h"
#include "capture/debug_test.h"
#include "capture/lumo_camera_plane.h"
#include "platform/ar/camera_image_renderer.h"
#include "platform/graphics/mesh_renderer.h"
#include "tests/support/module_fixture.h"
#include "tracking_demos/tracking_demo_scenes.h"

namespace {

class DiagnosticsInScenesTest : public armod::testing::ModuleTest {
 protected:
  DiagnosticsInScenesTest() : ModuleTest(false) {}

  // The backdrop shows the camera pictures, filling the view far along the central ray.
  void ExpectBackdropFollowsPictures() {
    // The camera stands at the top of some scenes and under "AR Session" in others, so both places
    // are tried.
    engine::SceneObject* plane = Engine().Find("Main Camera/CameraPlane");
    if (!plane) plane = Engine().Find("AR Session/Main Camera/CameraPlane");
    // An ASSERT leaves only this helper. The calling test is marked as failed but goes on with its
    // next check.
    ASSERT_NE(plane, nullptr);
    auto* script = plane->GetComponent<LumoCameraPlane>();
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->Enabled());
    ASSERT_TRUE(script->renderer);
    // Compares addresses: the mesh must draw with the renderer's own material and not a copy, or
    // it would not show what the renderer puts there.
    EXPECT_EQ(plane->GetComponent<graphics::MeshRenderer>()->material.Get(), &script->renderer->Material());
    EXPECT_GT(plane->GetTransform().LocalPosition().z, 500);
    EXPECT_GT(plane->GetTransform().LocalScale().y, 500);
  }
};

TEST_F(DiagnosticsInScenesTest, TheArSceneHasTheBackdropAndTheOverlayOnlyWhenTheHostAsks) {
  Host("StartAR");
  StepFrames(5);
  ExpectBackdropFollowsPictures();
  EXPECT_EQ(Engine().Find("DebugTest"), nullptr);
}

TEST_F(DiagnosticsInScenesTest, TheHostCanAskForTheOverlayInTheArScene) {
  // Set before StartAR, so the option is in place when the scene is built.
  Engine().Service<armod::SceneOptions>().debugOverlay = true;
  Host("StartAR");
  StepFrames(5);
  engine::SceneObject* overlay = Engine().Find("DebugTest");
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(std::filesystem::exists(overlay->GetComponent<DebugTest>()->outpath));
}

TEST_F(DiagnosticsInScenesTest, EveryTrackingDemoHasTheBackdropTheOverlayAndBack) {
  Sim();
  for (const char* scene : tracking_demos::kSceneNames) {
    SCOPED_TRACE(scene);
    Engine().LoadScene(scene);
    StepFrames(5);
    // Checked first, since the counts below would say nothing about this demo if another scene
    // were still active.
    ASSERT_EQ(Engine().ActiveScene().Name(), scene);
    ExpectBackdropFollowsPictures();
    // Exactly one of each also catches objects left over from the scene loaded in the round
    // before.
    EXPECT_EQ(Engine().FindObjectsOfType<DebugTest>().size(), 1u);
    EXPECT_EQ(Engine().FindObjectsOfType<LumoCameraPlane>().size(), 1u);
    EXPECT_EQ(Engine().FindObjectsOfType<ar::CameraImageRenderer>().size(), 1u);
  }
}

}  // namespace
