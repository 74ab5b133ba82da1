/*
 * Checks the path of pixels through the graphics service: from the screen into textures, between
 * render targets through materials, and out to image files. The fixture fills a small screen with
 * a pattern in which a pixel's bytes tell its position, so a copied pixel shows where it came
 * from. Blits and copies given a null target write to the screen, while ReadPixels takes whatever
 * target is active. Captures are asked for in one frame and end later, so those tests step frames
 * and, where they read the file themselves, drain the workers first.
 */
#include "platform/graphics/graphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/assets/builtin_resources.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/render_texture.h"
#include "platform/graphics/screen_capture.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/primitives.h"
#include "tests/platform/assets/test_files.h"
#include "tests/support/engine_fixture.h"

namespace {

using assets::Image;
using assets::TextureFormat;
using engine::Color;

// A screen of 8x4 pixels where pixel (x, y) is (x, y, 7) in bytes.
class GraphicsTest : public armod::testing::EngineTest {
 protected:
  // The new size is applied before the frame is handed over, and the frame is built to the same
  // 8x4.
  GraphicsTest() {
    Engine().GetScreen().SetSize(8, 4);
    Engine().GetScreen().Apply();
    Image frame(8, 4, TextureFormat::RGB24);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        frame.PixelAt(x, y)[0] = static_cast<std::uint8_t>(x);
        frame.PixelAt(x, y)[1] = static_cast<std::uint8_t>(y);
        // A constant that is not 0 marks a pixel as copied, even where x and y are both 0; a fresh
        // texture holds 0 here.
        frame.PixelAt(x, y)[2] = 7;
      }
    }
    Graphics().SetScreenContents(frame);
  }
  graphics::Graphics& Graphics() { return Engine().Service<graphics::Graphics>(); }
};

TEST_F(GraphicsTest, TheScreenHoldsTheClearColourUntilAFrameIsPutThere) {
  // The fixture has already put an 8x4 frame on the screen. Changing the size leaves that frame
  // behind, so the clear colour is what can be read until a new one is set.
  Engine().GetScreen().SetSize(2, 2);
  Engine().GetScreen().Apply();
  Graphics().SetClearColor(Color{1, 0, 0, 1});
  const Image& screen = Graphics().Screen();
  ASSERT_EQ(screen.width, 2);
  EXPECT_EQ(screen.GetPixel(1, 1), (Color{1, 0, 0, 1}));
}

TEST_F(GraphicsTest, ReadPixelsCopiesARectangleAtAnOffsetAndCutsOffWhatDoesNotFit) {
  assets::Texture2D photo(4, 2, TextureFormat::RGB24);
  // Six columns from x=1 do not fit a texture of four columns written from column 1: three are cut off.
  photo.ReadPixels(Graphics().ActivePixels(), {1, 2, 6, 2}, 1, 0);
  EXPECT_EQ(photo.Pixels().PixelAt(0, 0)[2], 0) << "column 0 is left alone";
  // Target pixel (1, 0) takes the rectangle's first pixel, screen (1, 2). Two columns and one row
  // further, target (3, 1) holds screen (3, 3).
  EXPECT_EQ(photo.Pixels().PixelAt(1, 0)[0], 1);
  EXPECT_EQ(photo.Pixels().PixelAt(1, 0)[1], 2);
  EXPECT_EQ(photo.Pixels().PixelAt(3, 1)[0], 3);
  EXPECT_EQ(photo.Pixels().PixelAt(3, 1)[1], 3);
  EXPECT_EQ(photo.Pixels().PixelAt(3, 1)[2], 7);
}

TEST_F(GraphicsTest, ReadPixelsOutsideTheSourceLeavesTheTextureAlone) {
  assets::Texture2D photo(2, 2, TextureFormat::RGBA32);
  photo.ReadPixels(Graphics().ActivePixels(), {100, 100, 5, 5}, 0, 0);
  // Starts at -3 and is 2 wide, so it ends before column 0 and misses the source entirely, as the
  // rectangle at 100 does on the other side.
  photo.ReadPixels(Graphics().ActivePixels(), {-3, -3, 2, 2}, 0, 0);
  for (std::uint8_t byte : photo.RawPixels()) EXPECT_EQ(byte, 0);
}

TEST_F(GraphicsTest, BlitIntoTheActiveTargetWithTheMirrorMaterialFlipsLeftAndRight) {
  graphics::RenderTexture target(Engine(), 8, 4, 24);
  EXPECT_TRUE(target.HasDepth());
  auto* mirror = Engine().Service<assets::BuiltinResources>().Load<assets::Material>("Sample_MirrorTexture");
  ASSERT_NE(mirror, nullptr);
  assets::Texture2D source(Graphics().Screen());
  Graphics().Blit(source, &target, mirror);
  // From here on ActivePixels gives the target's pixels instead of the screen's, so the read below
  // sees the result of the blit.
  Graphics().SetActiveTarget(&target);
  assets::Texture2D read(8, 4, TextureFormat::RGB24);
  read.ReadPixels(Graphics().ActivePixels(), {0, 0, 8, 4}, 0, 0);
  // Mirrored over a width of 8, column x holds source column 7 - x: column 0 has red 7 and column
  // 7 has red 0. Green is still 1, as rows do not move.
  EXPECT_EQ(read.Pixels().PixelAt(0, 1)[0], 7);
  EXPECT_EQ(read.Pixels().PixelAt(7, 1)[0], 0);
  EXPECT_EQ(read.Pixels().PixelAt(7, 1)[1], 1);
}

TEST_F(GraphicsTest, BlitStretchesTintsAndMirrorsATargetOntoItself) {
  // The screen is 8x4 with red = x and green = y.
  graphics::RenderTexture small(Engine(), 2, 1);
  small.Pixels().PixelAt(0, 0)[0] = 10;
  small.Pixels().PixelAt(1, 0)[0] = 200;
  assets::Material half;
  half.color = Color{0.5f, 1, 1, 1};
  // Two pixels over eight columns give each source pixel four: columns 0 to 3 come from the left
  // one, 4 to 7 from the right. The red tint of 0.5 turns 10 into 5 and 200 into 100.
  Graphics().Blit(small, nullptr, &half);
  EXPECT_EQ(Graphics().Screen().PixelAt(3, 2)[0], 5) << "stretched from the left pixel, tinted";
  EXPECT_EQ(Graphics().Screen().PixelAt(4, 0)[0], 100) << "stretched from the right pixel, tinted";

  graphics::RenderTexture same(Engine(), 8, 4);
  Graphics().Blit(assets::Texture2D(Graphics().Screen()), &same, nullptr);
  assets::Material mirror;
  mirror.effect = assets::BlitEffect::MirrorHorizontally;
  // Source and target are the same texture. Written pixel by pixel, column 0 would become 100
  // first and column 7 would then read that 100 back; the 5 expected there proves the source was
  // read in full beforehand.
  Graphics().Blit(same, &same, &mirror);
  EXPECT_EQ(same.Pixels().PixelAt(0, 1)[0], 100) << "read whole before it is written";
  EXPECT_EQ(same.Pixels().PixelAt(7, 1)[0], 5);
}

TEST_F(GraphicsTest, ARenderTextureCopiesOntoTheScreenStretched) {
  graphics::RenderTexture small(Engine(), 2, 1);
  small.Pixels().Fill(Color{0, 1, 0, 1});
  small.CopyTo(nullptr);
  // The far corner is checked, since it is only reached if the 2x1 picture is stretched in both
  // directions.
  EXPECT_EQ(Graphics().Screen().GetPixel(7, 3), (Color{0, 1, 0, 1}));
}

// The requested type is part of the lookup: a material's name asked for as a mesh gives null, just
// as an unknown name does, and neither throws.
TEST_F(GraphicsTest, BuiltinResourcesAreFoundByNameAndTypeOnly) {
  auto& resources = Engine().Service<assets::BuiltinResources>();
  EXPECT_NE(resources.Load<assets::Material>("Materials/Lumo"), nullptr);
  EXPECT_EQ(resources.Load<assets::Mesh>("Materials/Lumo"), nullptr);
  EXPECT_EQ(resources.Load<assets::Material>("Materials/Nothing"), nullptr);
}

TEST_F(GraphicsTest, ThePrimitiveCubeIsDrawnAndHitByRayCasts) {
  auto& cube = physics::CreatePrimitiveCube(Engine());
  cube.GetTransform().SetPosition({0, 0, 3});
  ASSERT_NE(cube.GetComponent<graphics::MeshFilter>()->mesh.Get(), nullptr);
  // Six faces of two triangles each.
  EXPECT_EQ(cube.GetComponent<graphics::MeshFilter>()->mesh->TriangleCount(), 12);
  EXPECT_TRUE(cube.GetComponent<graphics::MeshRenderer>()->Enabled());
  auto hit = physics::Raycast(Engine(), engine::Ray{{0, 0, 0}, {0, 0, 1}});
  ASSERT_TRUE(hit);
  // The cube has an edge of 1 and its centre at z = 3, so the ray from the origin meets the near
  // face at 3 - 0.5 = 2.5. No frame is stepped after the move, so the ray cast has to see the new
  // position at once.
  EXPECT_NEAR(hit->distance, 2.5f, 1e-3f);
}

TEST_F(GraphicsTest, TextureLoadImageKeepsTheOldPixelsOnBadData) {
  assets::Texture2D texture(2, 2);
  // Begins like a PNG but breaks off after a few bytes, so decoding must fail. The texture may
  // only be changed once decoding has succeeded, which the width of 2 afterwards shows.
  const std::vector<std::uint8_t> bad = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_THAT([&] { texture.LoadImage(bad); },
              ::testing::ThrowsMessage<assets::ImageError>(::testing::HasSubstr("neither a PNG nor a JPEG")));
  EXPECT_EQ(texture.Width(), 2);
  // A good load replaces size and format too: the 2x2 texture becomes 548 wide and RGB24.
  texture.LoadImage(armod::testing::ReadBytes(armod::testing::TestData("pictures/messi5.jpg")));
  EXPECT_EQ(texture.Width(), 548);
  EXPECT_EQ(texture.Format(), TextureFormat::RGB24);
}

class CaptureScript : public engine::Script {
 public:
  std::string name;
  // Starts as true so that the test also fails if OnFrame never ran.
  bool existedBeforeEndOfFrame = true;

 protected:
  // Asks for the capture and looks for the file in the same callback, while the frame is still
  // running. The name goes through ResolvePath and then Files().Resolve to reach the path on disk.
  void OnFrame() override {
    GetEngine().Service<graphics::ScreenCapture>().CaptureScreenshot(name);
    existedBeforeEndOfFrame = std::filesystem::exists(
        GetEngine().Files().Resolve(GetEngine().Service<graphics::ScreenCapture>().ResolvePath(name)));
  }
};

TEST_F(GraphicsTest, ACaptureOfTheFramesEndIsWrittenOnTheBackgroundWorkerInTheFormatOfItsExtension) {
  auto* script = Engine().CreateObject("capture").AddComponentWith<CaptureScript>(
      [](CaptureScript& s) { s.name = "/shot.png"; });
  StepFrames();
  // The script asks for a capture in each frame it runs, so it is switched off before Drain to
  // keep further frames from writing the same file again.
  script->SetEnabled(false);
  Drain();
  EXPECT_FALSE(script->existedBeforeEndOfFrame);
  const auto png = armod::testing::ReadBytes(AppDataPath() / "shot.png");
  const Image written = assets::DecodeImage(png);
  // PNG loses nothing, so the bytes can be compared exactly once the picture is in RGBA. JPEG does
  // lose detail, so for the second file only the format is checked.
  EXPECT_EQ(assets::ToRgba(written).pixels, Graphics().Screen().pixels);

  // The folder has to be there first: a capture into a missing folder fails, as the tests below
  // show.
  std::filesystem::create_directories(AppDataPath() / "DCIM" / "picture");
  Engine().Service<graphics::ScreenCapture>().CaptureScreenshot("/DCIM/picture/AR_RecordingTexture_1.jpg");
  StepFrames();
  Drain();
  EXPECT_TRUE(assets::LooksLikeJpeg(
      armod::testing::ReadBytes(AppDataPath() / "DCIM/picture/AR_RecordingTexture_1.jpg")));
}

TEST_F(GraphicsTest, BadCaptureNamesLogAndWriteNothing) {
  struct Case {
    const char* name;
    engine::LogLevel level;
    const char* message;
  };
  const Case cases[] = {
      {"", engine::LogLevel::Warning, "the file name is empty"},
      {"/../outside.png", engine::LogLevel::Warning, "leaves the app data folder"},
      {"/no/such/folder/shot.jpg", engine::LogLevel::Error, "failed"},
  };
  for (const Case& c : cases) {
    ClearLogged();
    Engine().Service<graphics::ScreenCapture>().CaptureScreenshot(c.name);
    // A failed write is logged on the main thread the frame after.
    StepFrames(2);
    EXPECT_THAT(LoggedTexts(c.level), ::testing::Contains(::testing::HasSubstr(c.message))) << c.name;
  }
  // Looks both inside the app data folder and outside it, since a name with ".." could put the
  // file elsewhere.
  EXPECT_TRUE(std::filesystem::is_empty(AppDataPath()));
  EXPECT_FALSE(std::filesystem::exists(Temp().Path() / "outside.png"));
}

TEST_F(GraphicsTest, ACaptureWithAListenerTellsItOnceHowItEndedInsteadOfLogging) {
  struct Case {
    const char* name;
    // True for names that are refused before any work starts: the listener then runs inside
    // CaptureScreenshot itself. A failed write is only known later, after frames have been
    // stepped.
    bool toldAtOnce;
    const char* error;  // empty: the file is written
  };
  const Case cases[] = {
      {"/shot.png", false, ""},
      {"", true, "the file name is empty"},
      {"/../outside.png", true, "leaves the app data folder"},
      {"/no/such/folder/shot.jpg", false, "No such file or directory"},
  };
  auto& capture = Engine().Service<graphics::ScreenCapture>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLogged();
    std::vector<std::string> told;
    bool wholeWhenTold = false;
    // The listener holds references to locals of this loop pass, so it must have run before the
    // pass ends. It decodes the file on the spot, which shows the file was complete when the
    // listener was told. The file is only read if it exists.
    capture.CaptureScreenshot(c.name, [&](const std::string& error) {
      told.push_back(error);
      const auto path = Engine().Files().Resolve(capture.ResolvePath(c.name));
      wholeWhenTold = std::filesystem::is_regular_file(path) &&
                      assets::DecodeImage(armod::testing::ReadBytes(path)).width == Graphics().Screen().width;
    });
    EXPECT_EQ(told.size(), c.toldAtOnce ? 1u : 0u);
    StepFrames(2);
    // Counted again after the frames: a listener told at once must not be told a second time, and
    // one told late must have been told by now. It is fatal because told[0] is read next.
    ASSERT_EQ(told.size(), 1u);
    if (*c.error == 0) {
      EXPECT_EQ(told[0], "");
      EXPECT_TRUE(wholeWhenTold);
    } else {
      EXPECT_THAT(told[0], ::testing::HasSubstr(c.error));
    }
    EXPECT_THAT(LoggedTexts(), ::testing::IsEmpty()) << "the listener reports, the capture does not";
  }
}

}  // namespace
