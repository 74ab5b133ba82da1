// The texts of the scenes built in code, drawn on a small and a large phone screen: each stays whole inside
// its rectangle and no glyph the font lacks is drawn.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/include/armod/module.h"
#include "launcher/launcher_scene.h"
#include "platform/ar/message_popup.h"
#include "platform/assets/image.h"
#include "platform/render/renderer.h"
#include "sparse_map_editor/sparse_map_editor_scene.h"
#include "target_demos/target_demo_scenes.h"
#include "target_demos/video_scene.h"
#include "tests/support/module_fixture.h"
#include "tracking_demos/tracking_demo_scenes.h"

namespace {

struct ScreenSize {
  int width;
  int height;
};

// Each test runs once for each screen size, with a new module every time.
class SceneTextTest : public armod::testing::ModuleTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  SceneTextTest() : ModuleTest({"tracking_demos", "sparse_map_editor", "SampleVideos", "engine", "cube"}) {}

  void SetUp() override {
    // The size is set and applied before the renderer starts and before a scene is loaded, so
    // layout and drawing both begin at the size under test.
    Engine().GetScreen().SetSize(GetParam().width, GetParam().height);
    Engine().GetScreen().Apply();
    Sim();
    if (!Engine().Service<render::Renderer>().Start())
      GTEST_SKIP() << "no GL context: " << Engine().Service<render::Renderer>().OffReason();
  }

  // The tracking demos come from their own table, so a scene added there is covered without a
  // change here. A scene of another kind has to be added to this list by hand.
  static std::vector<std::string> Scenes() {
    std::vector<std::string> scenes{
        std::string(AllSamplesLauncher::kSceneName), std::string(SpatialMap_SparseSpatialMap::kSceneName),
        target_demos::kCloudRecognitionScene, target_demos::kTargetOnTheFlyScene, target_demos::kVideoScene};
    for (const char* scene : tracking_demos::kSceneNames) scenes.emplace_back(scene);
    return scenes;
  }
};

TEST_P(SceneTextTest, EveryDrawnTextIsWholeInsideItsRectangle) {
  for (const std::string& scene : Scenes()) {
    SCOPED_TRACE(scene);
    Engine().LoadScene(scene);
    StepFrames(4);
    // Without this check, a load that had not taken effect would have the previous scene's texts
    // measured under the new scene's name.
    ASSERT_EQ(Engine().ActiveScene().Name(), scene);
    const std::vector<render::DrawnText>& texts = Engine().Service<render::Renderer>().DrawnTexts();
    // An empty list would let the loop below pass without checking anything.
    EXPECT_FALSE(texts.empty());
    for (const render::DrawnText& text : texts) {
      SCOPED_TRACE(text.text);
      EXPECT_EQ(text.missing, 0) << "a glyph the font lacks";
      // A log line of the overlay may end in an ellipsis; a label of the scene never does.
      if (text.onCanvas) {
        EXPECT_FALSE(text.cut) << "cut to fit in " << text.rect.width << " x " << text.rect.height;
      }
      // A text that left no ink has no bounds to compare.
      if (text.inked.width <= 0) continue;
      // A glyph's bitmap may start a pixel before its pen.
      constexpr float kSlack = 1.5f;
      // The ink is held to the rectangle on all four sides. For a rectangle that starts at 100,
      // ink from 98.5 passes and ink from 98 fails.
      EXPECT_GE(text.inked.x, text.rect.x - kSlack);
      EXPECT_GE(text.inked.y, text.rect.y - kSlack);
      EXPECT_LE(text.inked.Max().x, text.rect.Max().x + kSlack);
      EXPECT_LE(text.inked.Max().y, text.rect.Max().y + kSlack);
    }
  }
}

TEST_P(SceneTextTest, EveryDrawnTextStandsOutFromWhatIsBehindIt) {
  // A text drawn where it ends up hidden (under its own band, say) leaves its rectangle one colour.
  for (const char* scene : tracking_demos::kSceneNames) {
    SCOPED_TRACE(scene);
    Engine().LoadScene(scene);
    StepFrames(4);
    assets::Image screen;
    // Read with no step in between, so the pixels and the list of drawn texts belong to the same
    // frame.
    ASSERT_TRUE(Engine().Service<render::Renderer>().ReadScreen(screen));
    const int channels = assets::BytesPerPixel(screen.format);
    for (const render::DrawnText& text : Engine().Service<render::Renderer>().DrawnTexts()) {
      // A box this thin has too few pixels to judge a contrast by.
      if (text.inked.width < 2 || text.inked.height < 2) continue;
      SCOPED_TRACE(text.text);
      int spread = 0;
      // The box is clamped to the screen, so that no pixel outside the image is read. A text
      // wholly off the screen leaves the loops empty: hi - lo is then 0 - 255, spread stays 0 and
      // the check fails, as it should for a text nobody can see.
      const int x0 = std::max(0, static_cast<int>(text.inked.x)),
                y0 = std::max(0, static_cast<int>(text.inked.y));
      const int x1 = std::min(screen.width, static_cast<int>(text.inked.Max().x));
      const int y1 = std::min(screen.height, static_cast<int>(text.inked.Max().y));
      // The channels are measured apart and the widest range counts, since colours may differ in
      // just one of them. White on pure red has no range in red but 255 in green and in blue.
      for (int c = 0; c < 3; ++c) {
        int lo = 255, hi = 0;
        for (int y = y0; y < y1; ++y) {
          for (int x = x0; x < x1; ++x) {
            const int v = screen.PixelAt(x, y)[c];
            lo = std::min(lo, v);
            hi = std::max(hi, v);
          }
        }
        spread = std::max(spread, hi - lo);
      }
      EXPECT_GT(spread, 80) << "the text's pixels do not differ from what is behind them";
    }
  }
}

// Separate from SceneTextTest because here the screen size and the start scene reach the module
// through its configuration, so the test builds the module itself.
class PopupTextTest : public ::testing::TestWithParam<ScreenSize> {};

TEST_P(PopupTextTest, ALongPopupWrapsWithinTheScreen) {
  armod::testing::TempFolder temp;
  armod::Config config;
  config.appDataFolder = (temp.Path() / "app").string();
  config.shippedDataFolder = ARMOD_SHIPPED_DATA_DIR;
  config.screenWidth = GetParam().width;
  config.screenHeight = GetParam().height;
  config.startScene = std::string(AllSamplesLauncher::kSceneName);
  armod::Module module(config);
  if (!module.StartRendering()) GTEST_SKIP() << "no GL context";
  const std::string text =
      "Image target generated: photo6385230951 in the app data folder; point the camera at the photo to see "
      "the cube standing on it";
  ar::MessagePopup::Of(module.Engine()).EnqueueMessage(text, 5);
  for (int i = 0; i < 3; ++i) module.Step(1.0f / 64);
  const std::vector<render::DrawnText>& texts = module.Engine().Service<render::Renderer>().DrawnTexts();
  // A wrapped popup is still one drawn text that carries the whole string, so it is looked up by
  // the full message and not line by line.
  const auto popup = std::find_if(texts.begin(), texts.end(), [&](const auto& t) { return t.text == text; });
  ASSERT_NE(popup, texts.end());
  // One line is about as high as the font size, so more than twice that takes at least a second
  // line: at size 30 the rectangle must be over 60 high.
  EXPECT_GT(popup->rect.height, static_cast<float>(popup->fontSize) * 2) << "on more than one line";
  constexpr float kSlack = 1.5f;
  EXPECT_GE(popup->inked.x, popup->rect.x - kSlack);
  EXPECT_GE(popup->inked.y, popup->rect.y - kSlack);
  EXPECT_LE(popup->inked.Max().x, popup->rect.Max().x + kSlack);
  EXPECT_LE(popup->inked.Max().y, popup->rect.Max().y + kSlack);
  // The checks above only tie the ink to the rectangle. These two keep the rectangle itself off
  // both side edges of the screen.
  EXPECT_GT(popup->rect.x, 0);
  EXPECT_LT(popup->rect.Max().x, static_cast<float>(GetParam().width));
}

// googletest allows only letters, digits and underscores in these names, and each must be unique.
// The first size becomes 540x960.
INSTANTIATE_TEST_SUITE_P(PhoneScreens, SceneTextTest,
                         ::testing::Values(ScreenSize{540, 960}, ScreenSize{1080, 1920}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The name generator is given again because each suite is instantiated by itself.
INSTANTIATE_TEST_SUITE_P(PhoneScreens, PopupTextTest,
                         ::testing::Values(ScreenSize{540, 960}, ScreenSize{1080, 1920}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
