// Colouring: the texels of a paint, in any bands of rows and on any number of workers.

#include "platform/ar/picture_coloring.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ar/camera_image_renderer.h"
#include "platform/ar/coloring_paints.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/ar/target.h"
#include "platform/graphics/mesh_renderer.h"
#include "tests/platform/ar/ar_session_fixture.h"

namespace {

// Compares paints of camera pixels into picture textures, made in different ways, byte for byte.
// The first test calls the texel painter directly on a synthetic camera picture, whole and then in
// bands. The second runs tracked pictures through the simulated session, paints them without
// helpers for a baseline, then repeats the same camera picture with helpers and expects identical
// textures.
class PictureColoringTest : public armod::testing::ArSessionTest {};

TEST(PictureColoringTexels, AnyBandsOfRowsGiveTheTexelsOfTheWholePaintAndNothingBeyondIt) {
  // Every camera pixel a colour of its own, so a texel tells which pixel it copied.
  const int cameraWidth = 160;
  const int cameraHeight = 120;
  // Red and green hold the low and high byte of the pixel index: pixel 300 becomes (44, 1, 200).
  // The last index, 19199, gives (255, 74, 200), so two bytes are enough to keep all pixels
  // distinct.
  std::vector<std::uint8_t> camera(static_cast<std::size_t>(cameraWidth) * cameraHeight * 3);
  for (std::size_t i = 0; i < camera.size() / 3; ++i) {
    camera[3 * i] = static_cast<std::uint8_t>(i);
    camera[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);
    camera[3 * i + 2] = 200;
  }
  // Turns the local y axis to -z, back toward the camera, since the placements lie at positive z.
  const engine::Quaternion facing = glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
  // Straight ahead and magnified (rows repeat), turned, and off the edge (partly black).
  const engine::Matrix4 placements[] = {
      engine::TrsMatrix({0, 0, 0.5f}, facing, engine::Vector3(0.05f)),
      engine::TrsMatrix({0.02f, 0.01f, 0.4f},
                        glm::angleAxis(0.6f, glm::normalize(engine::Vector3(1, 2, 0))) * facing,
                        engine::Vector3(0.2f)),
      engine::TrsMatrix({0.2f, -0.1f, 0.5f}, facing, engine::Vector3(0.3f)),
  };
  for (const engine::Matrix4& placement : placements) {
    ar::ColoringPaint paint;
    paint.pictureToCamera = placement;
    paint.aspect = 1.5f;
    // The principal point is the middle of the 160 by 120 picture. By pinhole projection the third
    // placement's centre lands at x = 80 + 140 * 0.2 / 0.5 = 136, close enough to the right edge
    // for part of it to fall outside.
    paint.focalLength = {140, 140};
    paint.principalPoint = {80, 60};
    paint.cameraPixels = camera.data();
    paint.cameraWidth = cameraWidth;
    paint.cameraHeight = cameraHeight;
    paint.width = 61;
    paint.height = 40;
    const std::size_t bytes = static_cast<std::size_t>(paint.width) * paint.height * 3;
    // A guard past the end shows any write beyond the texture.
    std::vector<std::uint8_t> whole(bytes + 4, 0xAB);
    paint.texels = whole.data();
    ar::PaintTexels(paint);
    EXPECT_EQ(whole[bytes], 0xAB);
    // Blue is 200 in every camera pixel, so any copied pixel adds to this count. The guard bytes
    // are left out of the range.
    EXPECT_NE(std::count(whole.begin(), whole.end() - 4, 200), 0) << "some texels show the camera picture";
    for (const int band : {1, 3, 7, 64}) {
      std::vector<std::uint8_t> banded(bytes + 4, 0xAB);
      paint.texels = banded.data();
      // The last band may end past the texture: with 40 rows, bands of 3 finish with rows 39 to 42
      // and a band of 64 asks for 0 to 64. The painter has to stop at the height, or the guard
      // bytes change.
      for (int row = 0; row < paint.height; row += band) ar::PaintTexels(paint, row, row + band);
      // Comparing the full vectors covers all four guard bytes as well as the texels.
      EXPECT_EQ(banded, whole) << band << " rows a band";
    }
  }
}

TEST_F(PictureColoringTest, ColouringsPaintedTogetherOnWorkersGetTheTexelsOfPaintsOnTheMainThreadAlone) {
  auto* renderer = Engine().CreateObject("RenderCamera").AddComponent<ar::CameraImageRenderer>();
  auto* tracker = Engine().CreateObject("Tracker").AddComponent<ar::ImageTracker>();
  const engine::Quaternion facing = glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
  std::vector<ar::PictureColoring*> colorings;
  // Runs parallel to colorings: the same index means the same model object, which the last check
  // relies on.
  std::vector<graphics::MeshRenderer*> meshes;
  // Six pictures of their own colours and stripes, side by side, turned a little each, the last at the
  // top edge of the camera picture, so its texture is partly black.
  for (int n = 0; n < 6; ++n) {
    ar::Image picture(48 + 8 * n, 32);
    for (int y = 0; y < picture.Height(); ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        std::uint8_t* p = picture.Pixel(x, y);
        // The cast wraps for the last picture, where 40 * 5 + 87 = 287 is stored as 31.
        p[0] = static_cast<std::uint8_t>(40 * n + x);
        p[1] = static_cast<std::uint8_t>((x / 4 + y / 4) % 2 ? 220 : 30);
        p[2] = static_cast<std::uint8_t>(7 * y);
      }
    }
    // The target and PlacePicture below must use the same name, as it ties the simulated pose to
    // this target.
    const std::string name = "picture" + std::to_string(n);
    auto& targetObject = Engine().CreateObject("target" + std::to_string(n));
    targetObject.AddComponentWith<ar::ImageTarget>([&](ar::ImageTarget& t) {
      t.sourceKind = ar::TargetSourceKind::Target;
      t.givenTarget = std::make_shared<ar::Target>("id" + std::to_string(n), name, picture, 0.1f);
      t.tracker = tracker;
    });
    auto& model = Engine().CreateObject("model", &targetObject.GetTransform());
    meshes.push_back(model.AddComponent<graphics::MeshRenderer>());
    colorings.push_back(model.AddComponentWith<ar::PictureColoring>(
        [&](ar::PictureColoring& c) { c.cameraImageRenderer = renderer; }));
    // The integer remainder and quotient lay out a grid of three columns and two rows: n = 4 gives
    // column 1 and row 1, so x = 0 and y = 0.05. Picture 5 leaves its cell for y = 0.27.
    const float x = n == 5 ? 0.0f : (static_cast<float>(n % 3) - 1) * 0.12f;
    const float y = n == 5 ? 0.27f : (static_cast<float>(n / 3) - 0.5f) * 0.1f;
    const engine::Quaternion turned =
        glm::angleAxis(glm::radians(7.0f * n), engine::Vector3(0, 1, 0)) * facing;
    sim_.PlacePicture(name, {{x, y, 0.5f}, turned});
  }
  auto& paints = ar::ColoringPaints::Of(Engine());
  const auto texels = [&] {
    std::vector<std::vector<std::uint8_t>> all;
    for (ar::PictureColoring* c : colorings) {
      const auto bytes = c->Texture()->RawPixels();
      // Copies the bytes out, so the baseline survives later repaints of the same textures.
      // Texture() is dereferenced unchecked, hence the assertion before the first call.
      all.emplace_back(bytes.begin(), bytes.end());
    }
    return all;
  };
  const auto paintCounts = [&] {
    std::vector<int> counts;
    for (ar::PictureColoring* c : colorings) counts.push_back(c->PaintCount());
    return counts;
  };
  // Zero helpers leaves the painting to the main thread, which makes the baseline for the later
  // rounds.
  paints.SetHelpers(0);
  sim_.SetBackground(30);
  StepFrames(2);
  for (std::size_t i = 0; i < colorings.size(); ++i)
    ASSERT_NE(colorings[i]->Texture(), nullptr) << "every picture is tracked: " << i;
  const auto alone = texels();
  const auto countsAlone = paintCounts();
  const auto half = alone.back();
  EXPECT_NE(std::count(half.begin(), half.end(), 0), 0) << "the picture half out of view is partly black";
  EXPECT_NE(alone[0], alone[1]);

  for (const std::size_t helpers : {1u, 4u}) {
    paints.SetHelpers(helpers);
    // Going to 60 and back to 30 makes new camera pictures and ends on the baseline's background,
    // so the textures are really repainted yet must match it.
    sim_.SetBackground(60);
    StepFrames();
    sim_.SetBackground(30);
    StepFrames();
    EXPECT_EQ(texels(), alone) << helpers << " helpers";
    std::vector<int> counts = paintCounts();
    // The counters are never reset between rounds: two paints have been added after the round with
    // 1 helper, four after the round with 4.
    for (int& c : counts) c -= helpers == 1u ? 2 : 4;
    EXPECT_EQ(counts, countsAlone) << "each picture was painted for both new camera pictures";
    for (std::size_t i = 0; i < colorings.size(); ++i)
      EXPECT_EQ(meshes[i]->material->mainTexture.Get(), colorings[i]->Texture());
  }
}

}  // namespace
