// A host that knows the module only through the C interface: its own camera pictures in, touches in,
// events out, and drawing started and stopped.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "app/include/armod/armod.h"
#include "platform/assets/image_codec.h"
#include "tests/support/engine_fixture.h"

extern "C" {
// Defined in a C source, so they need C linkage to be found by the linker. The touch call fills in
// a plain position, (1, 1), which leaves the phase as the one thing to refuse.
int CallCameraFrameWithFormat(armod_module* module, const void* pixels, int width, int height, int stride,
                              int format);
int CallTouchWithPhase(armod_module* module, int phase);
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// An owned copy of an event. The name is a std::string, so the tests can compare events long after
// the callback has returned, whatever becomes of the module's own text.
struct SeenEvent {
  armod_event_kind kind;
  std::string name;
  int code;
  int locked;
  // Compares all four fields, so an expected event must also give the right code and locked
  // values.
  bool operator==(const SeenEvent&) const = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// SeenEvent. Without it a failed comparison would print raw bytes.
void PrintTo(const SeenEvent& e, std::ostream* out) {
  *out << "{" << e.kind << " \"" << e.name << "\" " << e.code << " " << e.locked << "}";
}

class CHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // The config holds only a pointer to these characters, so the string has to live until
    // armod_create has returned.
    const std::string appData = (temp_.Path() / "app").string();
    std::filesystem::create_directories(appData);
    const armod_config config{appData.c_str(), ARMOD_SHIPPED_DATA_DIR, ARMOD_PLATFORM_DESKTOP, 0, 0};
    char error[256] = {};
    module_ = armod_create(&config, error, sizeof error);
    ASSERT_NE(module_, nullptr) << error;
  }
  // Runs before the members are destroyed, so the module is gone before the folder it was given
  // and before the events it reports into.
  void TearDown() override { armod_destroy(module_); }

  // The C host cannot drain the module's threads, so it steps until what it waits for, bounded by the
  // test's timeout.
  template <class Done>
  void StepUntil(Done done, const std::vector<std::uint8_t>* picture = nullptr) {
    // The condition is asked before each step, so one that already holds returns without a step or
    // a picture. It is asked again after the loop, so it must be repeatable.
    for (int i = 0; i < 100000 && !done(); ++i) {
      if (picture) {
        // The picture goes in ahead of the step that is to use it, stamped i / 60 seconds. Its
        // rows are packed, 480 * 3 = 1440 bytes each. A failed ASSERT leaves only StepUntil; the
        // calling test goes on.
        ASSERT_EQ(armod_camera_frame(module_, picture->data(), kWidth, kHeight, kWidth * 3, ARMOD_PIXELS_RGB8,
                                     nullptr, i * (1 / 60.0)),
                  ARMOD_OK)
            << armod_last_error();
      }
      ASSERT_EQ(armod_step(module_, 1 / 60.0f), ARMOD_OK) << armod_last_error();
    }
    // Tells a condition that came true from a loop that ran out of its 100000 steps, about 28
    // minutes of module time.
    ASSERT_TRUE(done());
  }
  // An empty name matches an event of this kind with whatever name it has.
  bool Saw(armod_event_kind kind, const std::string& name = "") const {
    return std::any_of(events_.begin(), events_.end(), [&](const SeenEvent& e) {
      return e.kind == kind && (name.empty() || e.name == name);
    });
  }
  int Count(armod_event_kind kind) const {
    return static_cast<int>(
        std::count_if(events_.begin(), events_.end(), [&](const SeenEvent& e) { return e.kind == kind; }));
  }
  // A camera picture of the cube's target picture, upright in the middle of a grey frame.
  std::vector<std::uint8_t> PictureOfTheCube() const {
    std::ifstream in(std::string(ARMOD_SHIPPED_DATA_DIR) + "/cube/cube.png", std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    const assets::Image picture = assets::DecodeImage(bytes);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 3, 128);
    // The picture takes three quarters of the frame's width, 360 of 480 pixels, which leaves 60 on
    // the left. Its height follows its own proportions: a square one is 360 high and starts at row
    // 140. The height has to stay within 640 rows, since the copy below does not clip.
    const int width = kWidth * 3 / 4, height = width * picture.height / picture.width;
    const int left = (kWidth - width) / 2, top = (kHeight - height) / 2;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The decoded picture's rows run from the bottom, a camera's from the top.
        const std::uint8_t* from =
            picture.PixelAt(x * picture.width / width, picture.height - 1 - y * picture.height / height);
        // Nearest-pixel scaling. Three bytes are copied for each pixel, so an alpha channel in the
        // picture is left out of the RGB frame.
        std::copy(from, from + 3, &frame[((top + y) * kWidth + left + x) * 3]);
      }
    }
    return frame;
  }

  static constexpr int kWidth = 480;
  static constexpr int kHeight = 640;
  armod::testing::TempFolder temp_;
  armod_module* module_ = nullptr;
  // The module gets the address of this vector as the callback's user pointer, so it must outlive
  // the module or the callback.
  std::vector<SeenEvent> events_;
};

TEST_F(CHost, DrivesAModelFromLoadToTapThroughEventsOnly) {
  // A lambda without captures converts to the C function pointer, so the vector has to travel
  // through the user argument.
  ASSERT_EQ(
      armod_set_event_callback(
          module_,
          [](void* user, const armod_event* e) {
            static_cast<std::vector<SeenEvent>*>(user)->push_back({e->kind, e->name, e->code, e->locked});
          },
          &events_),
      ARMOD_OK);
  // Sent only after the callback is set, so that the start itself is recorded and can be checked
  // as the first event.
  ASSERT_EQ(armod_send_message(module_, "NativeMessageBridge", "StartAR", nullptr), ARMOD_OK);
  StepUntil([&] { return Count(ARMOD_EVENT_MODEL_LOADED) == 3; });
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_[0], (SeenEvent{ARMOD_EVENT_STARTED, "", 0, 0})) << "the start comes before any load";
  // ElementsAre fixes the order and the number: a fourth event, or the cube ahead of the engine,
  // fails here.
  EXPECT_THAT(std::vector<SeenEvent>(events_.begin() + 1, events_.end()),
              ElementsAre(SeenEvent{ARMOD_EVENT_MODEL_LOADED, "engine", 0, 0},
                          SeenEvent{ARMOD_EVENT_MODEL_LOADED, "cube", 0, 0},
                          SeenEvent{ARMOD_EVENT_MODEL_LOADED, "lockedcard", 0, 0}));

  const std::vector<std::uint8_t> picture = PictureOfTheCube();
  StepUntil([&] { return Saw(ARMOD_EVENT_RECOGNIZED, "cube"); }, &picture);
  // StepUntil stops after the first step that shows the event, so back() also proves that nothing
  // followed it within that step.
  EXPECT_EQ(events_.back(), (SeenEvent{ARMOD_EVENT_RECOGNIZED, "cube", 0, 0}));

  // The model stands on the picture in the middle of the screen.
  ASSERT_EQ(armod_touch(module_, 0, ARMOD_TOUCH_BEGAN, 540, 960), ARMOD_OK);
  StepUntil([&] { return true; }, &picture);
  // Lifted where it went down, so that no movement can turn the tap into a drag.
  ASSERT_EQ(armod_touch(module_, 0, ARMOD_TOUCH_ENDED, 540, 960), ARMOD_OK);
  StepUntil([&] { return Saw(ARMOD_EVENT_MODEL_TAPPED); }, &picture);
  EXPECT_EQ(events_.back(), (SeenEvent{ARMOD_EVENT_MODEL_TAPPED, "cube", 0, 0}));

  // Counted before the callback is cleared, so an event from CloseAR or from the three steps would
  // show as a larger size.
  const std::size_t before = events_.size();
  ASSERT_EQ(armod_set_event_callback(module_, nullptr, nullptr), ARMOD_OK);
  ASSERT_EQ(armod_send_message(module_, "NativeMessageBridge", "CloseAR", nullptr), ARMOD_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(armod_step(module_, 1 / 60.0f), ARMOD_OK);
  EXPECT_EQ(events_.size(), before) << "a cleared callback gets nothing";
}

TEST_F(CHost, RefusesWhatItCannotTakeWithTheReason) {
  // Holds 64 x 64 pixels of four bytes. The cases that claim more, such as 16000 x 16000, rely on
  // being refused before a pixel is read.
  const std::vector<std::uint8_t> pixels(64 * 64 * 4, 0);
  struct Case {
    const char* what;
    const void* pixels;
    int width, height, stride, format;
    const char* message;
  };
  // Each case breaks one rule and keeps the others, so the message shows which check refused it.
  // For the budget case both sides are under 16384 and the stride is exactly 16000 * 3; for the
  // short rows 191 is one byte less than 64 * 3.
  const Case cases[] = {
      {"no pixels", nullptr, 64, 64, 192, ARMOD_PIXELS_RGB8, "the pixels are null"},
      {"no width", pixels.data(), 0, 64, 192, ARMOD_PIXELS_RGB8, "each side must be 1 to 16384 pixels"},
      {"too tall", pixels.data(), 64, 20000, 192, ARMOD_PIXELS_RGB8, "each side must be 1 to 16384 pixels"},
      {"over the budget", pixels.data(), 16000, 16000, 48000, ARMOD_PIXELS_RGB8, "over the picture budget"},
      {"short rows", pixels.data(), 64, 64, 191, ARMOD_PIXELS_RGB8, "shorter than a row of 192 bytes"},
      {"short rows of four bytes", pixels.data(), 64, 64, 192, ARMOD_PIXELS_BGRA8,
       "shorter than a row of 256"},
      {"an unknown format", pixels.data(), 64, 64, 256, 7, "the format 7 is none of armod_pixel_format"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallCameraFrameWithFormat(module_, c.pixels, c.width, c.height, c.stride, c.format),
              ARMOD_BAD_ARGUMENT)
        << c.what;
    EXPECT_THAT(armod_last_error(), HasSubstr(c.message)) << c.what;
  }
  // The same buffer is accepted once the numbers fit: at one byte per pixel a stride of 64 is
  // exactly one row, the shortest allowed.
  EXPECT_EQ(armod_camera_frame(module_, pixels.data(), 64, 64, 64, ARMOD_PIXELS_GREY8, nullptr, 1), ARMOD_OK);
  EXPECT_EQ(armod_camera_frame(nullptr, pixels.data(), 64, 64, 64, ARMOD_PIXELS_GREY8, nullptr, 1),
            ARMOD_BAD_ARGUMENT);

  EXPECT_EQ(CallTouchWithPhase(module_, 9), ARMOD_BAD_ARGUMENT);
  EXPECT_STREQ(armod_last_error(), "armod_touch: the phase 9 is none of armod_touch_phase");
  // NaN compares false with every bound, so a check of the form "below the minimum or above the
  // maximum" would let it through.
  EXPECT_EQ(armod_touch(module_, 0, ARMOD_TOUCH_BEGAN, std::numeric_limits<float>::quiet_NaN(), 1),
            ARMOD_BAD_ARGUMENT);
  EXPECT_EQ(armod_set_event_callback(nullptr, nullptr, nullptr), ARMOD_BAD_ARGUMENT);
  EXPECT_EQ(armod_step(module_, 1 / 60.0f), ARMOD_OK) << "the refused calls left the module running";
}

TEST_F(CHost, StartsAndStopsDrawing) {
  const int started = armod_start_rendering(module_, nullptr, nullptr);
  // A machine without GL skips the test and does not fail it. The macro returns, so none of the
  // calls below run.
  if (started != ARMOD_OK) GTEST_SKIP() << "no headless GL here: " << armod_last_error();
  EXPECT_EQ(armod_step(module_, 1 / 60.0f), ARMOD_OK);
  EXPECT_EQ(armod_stop_rendering(module_), ARMOD_OK);
  EXPECT_EQ(armod_step(module_, 1 / 60.0f), ARMOD_OK) << "stepping on without drawing";
  EXPECT_EQ(armod_stop_rendering(module_), ARMOD_OK) << "stopping twice does nothing";
  EXPECT_EQ(armod_start_rendering(module_, nullptr, nullptr), ARMOD_OK) << "drawing again after a stop";
  EXPECT_EQ(armod_step(module_, 1 / 60.0f), ARMOD_OK);
}

}  // namespace
