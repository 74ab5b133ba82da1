// The camera picture's renderer: each picture announced, taken once, its buffers made with the device; and
// the colourings that paint from it.

#include "platform/ar/camera_image_renderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/picture_coloring.h"
#include "platform/ar/target.h"
#include "platform/assets/material.h"
#include "platform/graphics/mesh_renderer.h"
#include "tests/platform/ar/ar_session_fixture.h"

namespace {

class CameraImageRendererTest : public armod::testing::ArSessionTest {};

TEST_F(CameraImageRendererTest, RendererAnnouncesEachPictureAndColouringPaintsTheTrackedPicture) {
  auto* renderer = Engine().CreateObject("RenderCamera").AddComponent<ar::CameraImageRenderer>();
  std::vector<engine::Vector2> sizes;
  const auto frameUpdateConnection =
      renderer->FrameUpdate.Connect([&](engine::Ref<assets::Material> material, engine::Vector2 size) {
        // The handler runs with the material already carrying the renderer's texture, so a
        // listener may use the material at once.
        EXPECT_EQ(material->mainTexture.Get(), renderer->Texture());
        sizes.push_back(size);
      });
  auto* tracker = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
  ar::Image picture(64, 32);
  for (int y = 0; y < 32; ++y) {
    // Channel 1 is green. Red and blue are left as the image was created, and the check at the end
    // expects red to be 0.
    for (int x = 0; x < 64; ++x) picture.Pixel(x, y)[1] = 250;  // green all over
  }
  auto given = std::make_shared<ar::Target>("id", "green", picture, 0.1f);
  auto& targetObject = Engine().CreateObject("target");
  targetObject.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::Target;
    t.givenTarget = given;
    t.tracker = tracker;
  });
  // The model is a child of the target, and its mesh and colouring sit on the same object: the
  // colouring paints the picture of the target above it onto that mesh.
  auto& model = Engine().CreateObject("model", &targetObject.GetTransform());
  auto* mesh = model.AddComponent<graphics::MeshRenderer>();
  auto* coloring = model.AddComponentWith<ar::PictureColoring>(
      [&](ar::PictureColoring& c) { c.cameraImageRenderer = renderer; });
  // The simulator is told what to show by the target's name, the second constructor argument, not
  // by its id.
  sim_.Show("green");
  StepFrames(3);
  // Three frames give three announcements, so the first frame already has a picture.
  EXPECT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes.back(), engine::Vector2(640, 480));
  ASSERT_GT(coloring->PaintCount(), 0);
  ASSERT_NE(coloring->Texture(), nullptr);
  EXPECT_EQ(mesh->material->mainTexture.Get(), coloring->Texture());
  const engine::Color middle =
      coloring->Texture()->GetPixel(coloring->Texture()->Width() / 2, coloring->Texture()->Height() / 2);
  // 250 / 255 is about 0.980. The tolerance of 0.001 is smaller than one 8-bit step, about 0.0039,
  // so the painted green must be exactly 250.
  EXPECT_NEAR(middle.g, 250 / 255.0f, 1e-3f);
  EXPECT_NEAR(middle.r, 0, 1e-3f);
}

TEST_F(CameraImageRendererTest, AStillCameraPictureIsNotTakenAgainAndColouringPaintsOnlyANewOne) {
  auto* renderer = Engine().CreateObject("RenderCamera").AddComponent<ar::CameraImageRenderer>();
  int announced = 0;
  const auto connection =
      renderer->FrameUpdate.Connect([&](engine::Ref<assets::Material>, engine::Vector2) { ++announced; });
  auto* tracker = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
  ar::Image picture(64, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) picture.Pixel(x, y)[1] = 250;
  }
  auto& targetObject = Engine().CreateObject("target");
  targetObject.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
    t.sourceKind = ar::TargetSourceKind::Target;
    t.givenTarget = std::make_shared<ar::Target>("id", "green", picture, 0.1f);
    t.tracker = tracker;
  });
  auto& model = Engine().CreateObject("model", &targetObject.GetTransform());
  model.AddComponent<graphics::MeshRenderer>();
  auto* coloring = model.AddComponentWith<ar::PictureColoring>(
      [&](ar::PictureColoring& c) { c.cameraImageRenderer = renderer; });
  sim_.Show("green");
  StepFrames(3);
  ASSERT_GT(coloring->PaintCount(), 0);
  // Taken once tracking and painting have settled, these three counters are the baseline. An
  // unchanged picture must leave them alone, while the announcements go on with each frame.
  const std::int64_t serial = renderer->PictureSerial();
  const int paints = coloring->PaintCount();
  const int uploads = renderer->Texture()->ApplyCount();
  announced = 0;
  StepFrames(2);
  EXPECT_EQ(announced, 2) << "every frame's picture is announced, new or not";
  EXPECT_EQ(renderer->PictureSerial(), serial);
  EXPECT_EQ(renderer->Texture()->ApplyCount(), uploads);
  EXPECT_EQ(coloring->PaintCount(), paints);
  // A darker room is a new picture: taken, uploaded and painted again.
  sim_.SetBackground(30);
  StepFrames();
  EXPECT_EQ(renderer->PictureSerial(), serial + 1);
  EXPECT_EQ(renderer->Texture()->ApplyCount(), uploads + 1);
  EXPECT_EQ(coloring->PaintCount(), paints + 1);
  // The top left corner lies outside the shown target, so it has the background's value.
  const std::uint8_t* corner = renderer->Picture().Pixel(0, 0);
  EXPECT_EQ(corner[0], 30);

  // A part added to the model, and one taken away, count from the next paint on.
  auto& part = Engine().CreateObject("part", &model.GetTransform());
  auto* partMesh = part.AddComponent<graphics::MeshRenderer>();
  // A fresh background forces a paint, and that paint is what hands the new part its material.
  sim_.SetBackground(60);
  StepFrames();
  EXPECT_EQ(partMesh->material.Get(), model.GetComponent<graphics::MeshRenderer>()->material.Get());
  // Without this check, two null materials would satisfy the equality above.
  EXPECT_NE(partMesh->material.Get(), nullptr);
  Engine().Destroy(part);
  // The picture is unchanged on this frame, so it adds no paint. The later total is one paint each
  // for the backgrounds 30, 60 and 90, hence paints + 3.
  StepFrames();
  sim_.SetBackground(90);
  StepFrames();
  EXPECT_EQ(coloring->PaintCount(), paints + 3);
}

// The camera picture's buffers are made when the device is installed: the first renderer takes the copy and
// texture made at the camera's size, once; a camera of another size gets new ones, and the picture arrives
// whole either way.
TEST_F(CameraImageRendererTest, TheBuffersMadeWithTheDeviceAreTakenOnceAndOnlyAtTheirSize) {
  auto& system = ar::ArSystem::Of(Engine());
  ar::ArSystem::RendererBuffers made = system.TakeRendererBuffers(640, 480);
  ASSERT_NE(made.texture, nullptr);
  EXPECT_EQ(made.texture->Width(), 640);
  EXPECT_EQ(made.texture->Format(), assets::TextureFormat::RGB24);
  EXPECT_EQ(made.picture.Width(), 640);
  // The first call handed the buffers over, so a second request of the same size gets a null
  // texture and the caller has to make its own.
  EXPECT_EQ(system.TakeRendererBuffers(640, 480).texture, nullptr);

  // The prepared buffers are gone by now and the camera size differs as well, so this renderer has
  // to allocate its own at 320 by 240.
  auto* renderer = Engine().CreateObject("RenderCamera").AddComponent<ar::CameraImageRenderer>();
  sim_.SetImageSize(320, 240);
  sim_.SetBackground(40);
  StepFrames(2);
  ASSERT_NE(renderer->Texture(), nullptr);
  EXPECT_EQ(renderer->Texture()->Width(), 320);
  EXPECT_EQ(renderer->Texture()->Height(), 240);
  EXPECT_EQ(renderer->Material().mainTexture.Get(), renderer->Texture());
  ASSERT_EQ(renderer->Picture().Height(), 240);
  EXPECT_EQ(renderer->Picture().Pixel(0, 0)[0], 40);
  // The simulated background gets lighter down the picture, from 40 in row 0 to 71 in row 239. The
  // two rows differ, so a flipped or cut-off picture would be noticed.
  EXPECT_EQ(renderer->Picture().Pixel(0, 239)[0], 71);
  // The first byte of the texture belongs to its bottom row, which is the picture's row 239, hence
  // 71 and not 40.
  EXPECT_EQ(renderer->Texture()->RawPixels()[0], 71) << "the texture's rows run bottom-up";
}

}  // namespace
