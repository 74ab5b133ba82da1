/*
 * Checks what the renderer puts on the screen by building a small scene, stepping frames and
 * comparing chosen pixels with expected colours. The pixel positions follow from the 160x120
 * screen, counted from its bottom left, and from the size of a unit at the scene's depth.
 * Textures, meshes and render targets reach the scene by address, so they must outlive the frames
 * that draw them. The cover window test is plain arithmetic and the last test gives the renderer a
 * context that fails, so those two need no GL.
 */
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/assets/image_codec.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/file_service.h"
#include "platform/graphics/render_texture.h"
#include "platform/graphics/screen_capture.h"
#include "platform/media/particle_system.h"
#include "platform/render/render_error.h"
#include "tests/platform/render/render_fixture.h"

namespace render::testing {
namespace {

using engine::Color32;

// Byte forms of the engine's float colours, 1.0 being 255, to compare with pixels read back.
constexpr Color32 kRed32{255, 0, 0, 255};
constexpr Color32 kGreen32{0, 255, 0, 255};
constexpr Color32 kBlue32{0, 0, 255, 255};
constexpr Color32 kWhite32{255, 255, 255, 255};
constexpr Color32 kBlack32{0, 0, 0, 255};

// The middle of the screen is the cube's front face; a unit at z = 0 is about 21 pixels.
constexpr int kCentreX = RenderTest::kWidth / 2;
// Together these give pixel (80, 60), the point straight ahead of a camera placed at x = 0 and y =
// 0.
constexpr int kCentreY = RenderTest::kHeight / 2;

// A 1x1 quad in the XY plane, facing the camera, with texture corners and no normals (so unlit).
std::unique_ptr<assets::Mesh> QuadMesh() {
  auto mesh = std::make_unique<assets::Mesh>();
  // The corners go lower left, lower right, upper right, upper left, and the texture corners
  // follow the same order, so texel row 0 ends up at the bottom. The two triangles share the
  // diagonal from lower left to upper right.
  mesh->vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
  mesh->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  mesh->indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

class RendererTest : public RenderTest {
 protected:
  static void SetShown(graphics::MeshRenderer& renderer, bool shown) { renderer.SetEnabled(shown); }

  engine::SceneObject& AddQuad(engine::Vector3 position, engine::Texture* texture) {
    // The fixture keeps a single quad mesh and the filter is given its address, so a test may add
    // only one quad: a second call frees the mesh of the first.
    quad_ = QuadMesh();
    engine::SceneObject& object = Engine().CreateObject("Quad");
    object.GetTransform().SetPosition(position);
    object.AddComponentWith<graphics::MeshFilter>([&](graphics::MeshFilter& f) { f.mesh = quad_.get(); });
    // White leaves the texture's own colours unchanged on the screen.
    assets::Material& material = NewMaterial(engine::kWhite);
    material.mainTexture = texture;
    object.AddComponentWith<graphics::MeshRenderer>(
        [&](graphics::MeshRenderer& r) { r.material = &material; });
    return object;
  }

  std::unique_ptr<assets::Mesh> quad_;
};

TEST_F(RendererTest, DrawsACubeAndATexturedQuadWhereTheCameraSeesThem) {
  // In bytes this background is 0.2 * 255 = 51, 0.4 * 255 = 102 and 0.6 * 255 = 153, the values
  // expected in the empty corner below.
  AddCamera("Camera", {0.2f, 0.4f, 0.6f, 1});
  AddCube({0, 0, 0}, engine::kRed);
  // Four blocks of 4x4 texels, so filtering blends nothing at their middles.
  assets::Texture2D picture(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      picture.SetPixel(
          x, y, y < 4 ? (x < 4 ? engine::kRed : engine::kGreen) : (x < 4 ? engine::kBlue : engine::kWhite));
    }
  }
  // Its centre lies at about 80 + 1.5 * 21 = 111, so x of 106 and 116 with y of 55 and 65 fall in
  // the middle of the quarters, away from the seams where filtering mixes two blocks.
  AddQuad({1.5f, 0, 0}, &picture);
  StepFrames();

  EXPECT_TRUE(ColorNear(Pixel(kCentreX, kCentreY), kRed32)) << "the cube's face towards the camera, unshaded";
  EXPECT_TRUE(ColorNear(Pixel(2, 2), {51, 102, 153, 255})) << "the background colour";
  // The quad spans about x 101..121, y 50..70: each quarter shows its block, lower left at the bottom left.
  EXPECT_TRUE(ColorNear(Pixel(106, 55), kRed32)) << "lower left";
  EXPECT_TRUE(ColorNear(Pixel(116, 55), kGreen32)) << "lower right";
  EXPECT_TRUE(ColorNear(Pixel(106, 65), kBlue32)) << "upper left";
  EXPECT_TRUE(ColorNear(Pixel(116, 65), kWhite32)) << "upper right";

  // New pixels show once applied.
  for (int y = 0; y < 4; ++y) {
    // Blackens only the lower left block, texels 0 to 3 both ways, which is the one seen at pixel
    // (106, 55).
    for (int x = 0; x < 4; ++x) picture.SetPixel(x, y, engine::kBlack);
  }
  picture.Apply();
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(106, 55), kBlack32)) << "the changed texel";
}

TEST_F(RendererTest, AMaterialsTextureWindowAndMirrorPickWhatAQuadShows) {
  AddCamera();
  assets::Texture2D picture(8, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      picture.SetPixel(
          x, y, y < 4 ? (x < 4 ? engine::kRed : engine::kGreen) : (x < 4 ? engine::kBlue : engine::kWhite));
    }
  }
  engine::SceneObject& quad = AddQuad({0, 0, 0}, &picture);
  // Three units are about 63 pixels, so each quarter is some 31 wide and a step of 15 from the
  // centre lands in its middle.
  quad.GetTransform().SetLocalScale({3, 3, 1});
  assets::Material& material = *quad.GetComponent<graphics::MeshRenderer>()->material;
  const int left = kCentreX - 15, right = kCentreX + 15, bottom = kCentreY - 15, top = kCentreY + 15;

  // Only left and right change places: the lower left now shows green instead of red, and the
  // upper left white instead of blue.
  material.effect = assets::BlitEffect::MirrorHorizontally;
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(left, bottom), kGreen32)) << "mirrored: the right block on the left";
  EXPECT_TRUE(ColorNear(Pixel(right, bottom), kRed32));
  EXPECT_TRUE(ColorNear(Pixel(left, top), kWhite32));

  // The material keeps its settings from frame to frame, so the mirror has to be taken off before
  // the window is tried alone.
  material.effect = assets::BlitEffect::None;
  // The first pair is the scale and the second the offset: u from 0 to 1 becomes 0.5 to 1, and v
  // becomes 0 to 0.5. Opposite corners of the quad must therefore both be green.
  material.mainTextureWindow = {{0.5f, 0.5f}, {0.5f, 0}};  // the lower right block only
  StepFrames();
  for (const auto& [x, y] : {std::pair{left, bottom}, std::pair{right, top}}) {
    EXPECT_TRUE(ColorNear(Pixel(x, y), kGreen32)) << x << "," << y;
  }
}

TEST_F(RendererTest, ACamerasPictureFillsItsViewBehindTheSceneUnstretchedAndMirroredWhenAsked) {
  engine::Camera& camera = AddCamera();
  AddCube({0, 0, 0}, engine::kBlue);
  // Twice as wide as high, left half red, right half green, with a white band at the far left that a view
  // of 4:3 cuts off.
  assets::Texture2D picture(16, 8);
  // The picture's proportions are 2 and the view's 4/3, so two thirds of the width shows: about
  // columns 2.7 to 13.3 of 16. The white columns 0 and 1 fall outside, and red and green still
  // meet in the middle.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x)
      picture.SetPixel(x, y, x < 2 ? engine::kWhite : x < 8 ? engine::kRed : engine::kGreen);
  }
  picture.Apply();
  auto& graphics = Engine().Service<graphics::Graphics>();
  graphics.SetCameraBackground(camera, &picture);
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(1, kCentreY), kRed32)) << "the left edge: the white band is cut off";
  EXPECT_TRUE(ColorNear(Pixel(RenderTest::kWidth - 2, kCentreY), kGreen32));
  EXPECT_TRUE(ColorNear(Pixel(kCentreX, kCentreY), kBlue32)) << "the scene in front of the picture";

  graphics.SetCameraBackground(camera, &picture, true);
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(1, kCentreY), kGreen32)) << "mirrored";
  EXPECT_TRUE(ColorNear(Pixel(RenderTest::kWidth - 2, kCentreY), kRed32));

  // A background stays with its camera until it is replaced, and null takes it away.
  graphics.SetCameraBackground(camera, nullptr);
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(1, kCentreY), kBlack32)) << "the background colour again";
}

// Flattened into the plane z = 0 the cube still covers the centre pixel, and full red there shows
// that its face counts as turned to the camera.
TEST_F(RendererTest, AQuadScaledFlatInDepthIsStillLit) {
  AddCamera();
  // A backdrop quad gets a depth scale of 0; its normals must not become undefined (drawn black).
  AddCube({0, 0, 0}, engine::kRed).GetTransform().SetLocalScale({1, 1, 0});
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(kCentreX, kCentreY), kRed32));
}

// The scale on the cut side is the smaller proportion divided by the larger, and the offset is
// half of what remains. For 4:3 in 9:16 that is 0.5625 / 1.3333 = 0.421875 across and (1 -
// 0.421875) / 2 = 0.2890625; swapping the two proportions moves the cut to the height.
TEST(CoverWindowTest, CutsTheLongerSideToTheViewsProportionsAndCentresIt) {
  struct Case {
    float picture, view;
    assets::TextureWindow expected;
  };
  // Equal proportions need no cut. A proportion of zero or infinity gives no usable ratio, and the
  // whole picture is expected then too.
  for (const Case& c :
       {Case{4.0f / 3, 9.0f / 16, {{0.421875f, 1}, {0.2890625f, 0}}},
        Case{9.0f / 16, 4.0f / 3, {{1, 0.421875f}, {0, 0.2890625f}}}, Case{2, 2, {{1, 1}, {0, 0}}},
        Case{0, 1, {{1, 1}, {0, 0}}}, Case{1, std::numeric_limits<float>::infinity(), {{1, 1}, {0, 0}}}}) {
    const assets::TextureWindow w = assets::CoverWindow(c.picture, c.view);
    EXPECT_NEAR(w.scale.x, c.expected.scale.x, 1e-6f) << c.picture << " in " << c.view;
    EXPECT_NEAR(w.scale.y, c.expected.scale.y, 1e-6f) << c.picture << " in " << c.view;
    EXPECT_NEAR(w.offset.x, c.expected.offset.x, 1e-6f) << c.picture << " in " << c.view;
    EXPECT_NEAR(w.offset.y, c.expected.offset.y, 1e-6f) << c.picture << " in " << c.view;
  }
}

TEST_F(RendererTest, ASideSeenAtAnAngleIsShadedDarker) {
  AddCamera();
  engine::SceneObject& cube = AddCube({0, 0, 0}, engine::kWhite);
  // After a turn of 60 degrees the centre pixel lies on the neighbouring side, whose normal is 30
  // degrees off the line of sight. The wide bounds below place its shade between black and full
  // white without fixing the shading formula.
  cube.GetTransform().SetEulerAngles({0, 60, 0});
  StepFrames();
  const Color32 c = Pixel(kCentreX, kCentreY);
  EXPECT_GT(c.r, 60);
  EXPECT_LT(c.r, 240) << "lit from the camera, a face turned away is darker";
  // Shading scales the channels alike, so a white cube must turn grey without a tint.
  EXPECT_EQ(c.r, c.g);
}

TEST_F(RendererTest, ClearFlagsOfALaterCamera) {
  struct Case {
    const char* name;
    engine::CameraClearFlags flags;
    Color32 expected;
  };
  const Case cases[] = {
      {"SolidColor", engine::CameraClearFlags::SolidColor, kBlue32},
      {"Skybox clears to the background colour", engine::CameraClearFlags::Skybox, kBlue32},
      {"Depth keeps the earlier camera's colour", engine::CameraClearFlags::Depth, kGreen32},
      {"Nothing keeps it too", engine::CameraClearFlags::Nothing, kGreen32},
  };
  // Nothing but the two cameras is in the scene, so the pixel read can only hold what a clear left
  // there. The greater depth makes the blue camera draw second, and its flags decide whether the
  // green survives.
  engine::Camera& first = AddCamera("First", engine::kGreen);
  first.depth = 0;
  engine::Camera& second = AddCamera("Second", engine::kBlue);
  second.depth = 1;
  for (const Case& c : cases) {
    second.clearFlags = c.flags;
    StepFrames();
    EXPECT_TRUE(ColorNear(Pixel(5, 5), c.expected)) << c.name;
  }
}

TEST_F(RendererTest, TheCullingMaskLeavesOutOtherLayers) {
  engine::Camera& camera = AddCamera();
  AddCube({0, 0, 0}, engine::kRed).SetLayer(8);
  // Layer n is bit n of the mask, so this keeps each layer except 8; the second mask below keeps 8
  // alone.
  camera.cullingMask = ~(1 << 8);
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(kCentreX, kCentreY), kBlack32)) << "layer 8 is not on the mask";
  camera.cullingMask = 1 << 8;
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(kCentreX, kCentreY), kRed32)) << "layer 8 alone is on the mask";
}

// What is drawn follows its renderer's and effect's switches and its object's life, frame by frame: a cube
// on the left, a particle effect rising on the right.
TEST_F(RendererTest, WhatIsDrawnFollowsItsSwitchesAndItsObjectsLife) {
  struct Scene {
    engine::SceneObject* cube;
    graphics::MeshRenderer* renderer;
    engine::SceneObject* sparks;
    media::ParticleSystem* effect;
  };
  // One row is a change made to a freshly built scene, with what should still be visible
  // afterwards.
  struct Case {
    const char* label;
    std::function<void(Scene&)> change;
    bool cubeDrawn;
    bool particlesDrawn;
  };
  const Case cases[] = {
      {"as made", [](Scene&) {}, true, true},
      {"the renderer switched off", [](Scene& s) { SetShown(*s.renderer, false); }, false, true},
      {"switched off and on again",
       [](Scene& s) {
         // Both switches fall between two frames, so only the final state may count.
         SetShown(*s.renderer, false);
         SetShown(*s.renderer, true);
       },
       true, true},
      {"the objects made inactive",
       [](Scene& s) {
         s.cube->SetActive(false);
         s.sparks->SetActive(false);
       },
       false, false},
      {"the effect stopped and cleared",
       [](Scene& s) { s.effect->Stop(true, media::ParticleStopBehavior::StopEmittingAndClear); }, true,
       false},
      {"the effect disabled", [](Scene& s) { s.effect->SetEnabled(false); }, true, false},
      {"the objects destroyed",
       [this](Scene& s) {
         Engine().Destroy(*s.cube);
         Engine().Destroy(*s.sparks);
       },
       false, false},
  };
  AddCamera();
  for (const Case& c : cases) {
    Scene s{};
    s.cube = &AddCube({-1.5f, 0, 0}, engine::kRed);
    s.renderer = s.cube->GetComponent<graphics::MeshRenderer>();
    s.sparks = &Engine().CreateObject("Sparks");
    // The effect starts near pixel (111, 39), below the middle and to the right, so its rising
    // particles appear in the part of the screen scanned below, clear of the cube.
    s.sparks->GetTransform().SetPosition({1.5f, -1, 0});
    s.sparks->GetTransform().SetLocalScale({5, 5, 5});
    s.effect = s.sparks->AddComponent<media::ParticleSystem>();
    // These handles test false once their object is gone, unlike the plain pointers in the scene,
    // so the clean-up can tell which objects a row has already destroyed.
    const engine::Ref<engine::SceneObject> made[] = {s.cube, s.sparks};
    StepFrames();
    c.change(s);
    // A destroyed object goes at the end of its frame, after that frame was drawn.
    StepFrames(2);
    // Where a particle stands is not fixed here, so white pixels are counted instead of sampled at
    // one point. The scan starts 10 pixels right of the centre to leave out the cube, and a
    // tolerance of 40 takes channels from 215 up as white.
    int white = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = kCentreX + 10; x < kWidth; ++x) white += ColorNear(Pixel(x, y), kWhite32, 40) ? 1 : 0;
    }
    // Pixel 80 - 32 = 48 lies on the cube, 1.5 units off the line of sight where its face may be
    // slightly shaded; a tolerance of 60 still asks for red of at least 195 with green and blue of
    // at most 60.
    EXPECT_EQ(ColorNear(Pixel(kCentreX - 32, kCentreY), kRed32, 60), c.cubeDrawn) << c.label;
    EXPECT_EQ(white > 0, c.particlesDrawn) << c.label << ": " << white << " white pixels";
    // Whatever the row left alive is destroyed, and the step after it lets the objects go before
    // the next row counts pixels.
    for (const engine::Ref<engine::SceneObject>& o : made) {
      if (o) Engine().Destroy(*o);
    }
    StepFrames();
  }
}

TEST_F(RendererTest, AViewportDrawsOnlyItsPartOfTheScreen) {
  Engine().Service<graphics::Graphics>().SetClearColor(engine::kWhite);
  engine::Camera& camera = AddCamera("Camera", engine::kGreen);
  // The rectangle is in fractions of the screen: half the width is 80 of 160 pixels, so x = 10 is
  // inside and x = 150 outside.
  camera.rect = {0, 0, 0.5f, 1};
  StepFrames();
  EXPECT_TRUE(ColorNear(Pixel(10, kCentreY), kGreen32)) << "inside the viewport";
  EXPECT_TRUE(ColorNear(Pixel(kWidth - 10, kCentreY), kWhite32)) << "outside it: the screen's clear colour";
  EXPECT_EQ(camera.PixelWidth(), kWidth / 2);
}

TEST_F(RendererTest, ACameraDrawsIntoItsRenderTextureWhichOthersDrawFrom) {
  graphics::RenderTexture target(Engine(), 32, 32, 24);
  engine::Camera& offscreen = AddCamera("Offscreen", engine::kBlue);
  offscreen.targetTexture = &target;
  // The lower depth puts this camera ahead of the main one, so the target is filled before the
  // quad draws from it.
  offscreen.depth = -1;
  // The cube and the quad stand at the same place, so separate layers keep each out of the other
  // camera's view. They also keep this camera from drawing the quad, whose texture is the very
  // target being drawn into.
  offscreen.cullingMask = 1 << 9;
  AddCube({0, 0, 0}, engine::kRed).SetLayer(9);
  engine::Camera& main = AddCamera("Main", engine::kBlack);
  main.cullingMask = 1 << 10;
  AddQuad({0, 0, 0}, &target).SetLayer(10);
  StepFrames();

  const assets::Image& pixels = target.Pixels();
  EXPECT_TRUE(ColorNear(
      Color32{pixels.PixelAt(16, 16)[0], pixels.PixelAt(16, 16)[1], pixels.PixelAt(16, 16)[2]}, kRed32))
      << "the cube in the middle of the render texture";
  EXPECT_TRUE(
      ColorNear(Color32{pixels.PixelAt(1, 1)[0], pixels.PixelAt(1, 1)[1], pixels.PixelAt(1, 1)[2]}, kBlue32))
      << "its background";
  // Eight pixels out of the quad's ten or so from centre to edge is about texel 28 of 32, well
  // clear of the cube, so the target's blue background shows.
  EXPECT_TRUE(ColorNear(Pixel(kCentreX + 8, kCentreY + 8), kBlue32))
      << "the quad on screen shows the texture";
  EXPECT_TRUE(ColorNear(Pixel(2, 2), kBlack32)) << "the screen's camera background";
}

TEST_F(RendererTest, AScreenCaptureHoldsTheDrawnFrame) {
  AddCamera("Camera", engine::kBlue);
  AddCube({0, 0, 0}, engine::kGreen);
  // The request comes before the step because the picture is taken from a frame drawn afterwards.
  Engine().Service<graphics::ScreenCapture>().CaptureScreenshot("shot.png");
  StepFrames();
  Drain();
  const auto bytes =
      Engine().Files().ReadAllBytes(Engine().Service<graphics::ScreenCapture>().ResolvePath("shot.png"));
  const assets::Image shot = assets::DecodeImage(bytes);
  // The positions read below hold only for an image of this size, so a wrong one ends the test at
  // once.
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);
  const auto at = [&](int x, int y) {
    const std::uint8_t* p = shot.PixelAt(x, y);
    return Color32{p[0], p[1], p[2], 255};
  };
  EXPECT_TRUE(ColorNear(at(kCentreX, kCentreY), kGreen32));
  EXPECT_TRUE(ColorNear(at(3, kHeight - 3), kBlue32));
}

// A context that cannot be made current stands for a machine without GL.
class BrokenContext final : public GlContext {
 public:
  // The message of this error is what the renderer later gives as its reason for being off.
  void MakeCurrent() override { throw RenderError("no GPU here"); }
  std::string Describe() const override { return "broken"; }
};

TEST(RendererOffTest, WithoutAContextTheEngineRunsWithoutDrawingAndSaysSoOnce) {
  armod::testing::TempFolder temp;
  // A bare engine takes the place of the drawing fixture, whose set-up would skip the test on a
  // machine without GL.
  engine::Engine engine;
  std::vector<std::string> warnings;
  engine.GetLog().AddListener([&](const std::string& text, const std::string&, engine::LogLevel level) {
    if (level == engine::LogLevel::Warning) warnings.push_back(text);
  });
  Renderer& renderer = engine.Service<Renderer>();
  EXPECT_FALSE(renderer.Start(std::make_unique<BrokenContext>()));
  // A second failed start gives the same answer but must not add a second warning.
  EXPECT_FALSE(renderer.Start(std::make_unique<BrokenContext>()));
  EXPECT_FALSE(renderer.IsDrawing());
  EXPECT_EQ(renderer.OffReason(), "no GPU here");
  // With a camera present the frames have something to draw, so they show that stepping copes with
  // a renderer that is off.
  engine.CreateObject("Camera").AddComponent<engine::Camera>();
  for (int i = 0; i < 3; ++i) engine.Step(1.0f / 64);
  EXPECT_EQ(warnings, std::vector<std::string>{"rendering is off: no GPU here"});
  engine.Shutdown();
}

}  // namespace
}  // namespace render::testing
