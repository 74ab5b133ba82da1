/*
 * Feeds finger and mouse events into an Input, calls Sample to close a frame, and checks what the
 * getters then report. The touch tests follow a finger through its phases, with a table of event
 * sequences for one finger and separate tests for two fingers and bad indices. The mouse tests
 * check how touches drive button 0 and the mouse position, and how real buttons behave without
 * touches. Each test or table case builds its own Input, because phases and button edges depend on
 * the samples before.
 */
#include "platform/engine/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace engine {
namespace {

// One sampled frame: what is fed before Sample and what finger 1 must look like afterwards.
struct Frame {
  std::function<void(Input&)> feed;
  // Without a phase the loop checks only that the touch count is 0, so position and delta are then
  // ignored.
  std::optional<TouchPhase> phase;  // nullopt: no touch at all
  Vector2 position{0.0f};
  // Movement since the previous sample, not since the press.
  Vector2 delta{0.0f};
};

struct PhaseCase {
  std::string name;
  // Fed in order to one Input, so a frame's expectation builds on the frames before it.
  std::vector<Frame> frames;
};

// A frame with no events still advances the state: Began becomes Stationary, and an Ended touch
// disappears.
const auto kNothing = [](Input&) {};

TEST(InputTouchTest, PhaseSequencesOverSampledFrames) {
  const Vector2 a(10, 20);
  const Vector2 b(15, 20);
  const std::vector<PhaseCase> cases = {
      {"press hold move release",
       {{[&](Input& in) { in.PressFinger(1, a); }, TouchPhase::Began, a, {}},
        {kNothing, TouchPhase::Stationary, a, {}},
        {[&](Input& in) { in.MoveFinger(1, b); }, TouchPhase::Moved, b, b - a},
        {kNothing, TouchPhase::Stationary, b, {}},
        {[&](Input& in) { in.ReleaseFinger(1); }, TouchPhase::Ended, b, {}},
        {kNothing, std::nullopt}}},
      {"press and move before one sample is Began at the new position",
       {{[&](Input& in) {
           // The move is folded into the press, so the touch starts at (15, 20) with a zero delta
           // instead of reporting Moved.
           in.PressFinger(1, a);
           in.MoveFinger(1, b);
         },
         TouchPhase::Began,
         b,
         {}},
        {kNothing, TouchPhase::Stationary, b, {}}}},
      {"move back to the same spot between samples is Stationary",
       {{[&](Input& in) { in.PressFinger(1, a); }, TouchPhase::Began, a, {}},
        {[&](Input& in) {
           // Only the net movement between samples counts: x goes 10, 15, 10, which leaves a zero
           // delta.
           in.MoveFinger(1, b);
           in.MoveFinger(1, a);
         },
         TouchPhase::Stationary,
         a,
         {}}}},
      {"press and release within one frame",
       {{[&](Input& in) {
           // The release is held over to the next sample, so a quick tap still shows Began before
           // Ended.
           in.PressFinger(1, a);
           in.ReleaseFinger(1);
         },
         TouchPhase::Began,
         a,
         {}},
        {kNothing, TouchPhase::Ended, a, {}},
        {kNothing, std::nullopt}}},
      {"move and release within one frame",
       {{[&](Input& in) { in.PressFinger(1, a); }, TouchPhase::Began, a, {}},
        {[&](Input& in) {
           // The last movement is not lost with the release: the Ended touch carries position b
           // and delta (5, 0).
           in.MoveFinger(1, b);
           in.ReleaseFinger(1);
         },
         TouchPhase::Ended, b, b - a},
        {kNothing, std::nullopt}}},
      {"release then press again within one frame",
       {{[&](Input& in) { in.PressFinger(1, a); }, TouchPhase::Began, a, {}},
        {[&](Input& in) {
           // One sample reports a single phase for the finger, so the new press waits: Ended at a
           // first, then Began at b.
           in.ReleaseFinger(1);
           in.PressFinger(1, b);
         },
         TouchPhase::Ended,
         a,
         {}},
        {kNothing, TouchPhase::Began, b, {}},
        {kNothing, TouchPhase::Stationary, b, {}}}},
      {"cancel",
       {{[&](Input& in) { in.PressFinger(1, a); }, TouchPhase::Began, a, {}},
        {[&](Input& in) { in.CancelFinger(1); }, TouchPhase::Canceled, a, {}},
        {kNothing, std::nullopt}}},
      {"events for a finger that is not down are ignored",
       {{[&](Input& in) {
           // Finger 1 was never pressed, so neither call may create a touch or throw.
           in.MoveFinger(1, a);
           in.ReleaseFinger(1);
         },
         std::nullopt}}},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    Input input;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i));
      const Frame& frame = c.frames[i];
      frame.feed(input);
      input.Sample();
      // The count is all there is to check here; reading a touch from an empty list would throw.
      if (!frame.phase) {
        EXPECT_EQ(input.TouchCount(), 0);
        continue;
      }
      // Must be fatal, since GetTouch(0) throws when there is no touch.
      ASSERT_EQ(input.TouchCount(), 1);
      const Touch& touch = input.GetTouch(0);
      EXPECT_EQ(touch.fingerId, 1);
      EXPECT_EQ(touch.phase, *frame.phase);
      EXPECT_EQ(touch.position, frame.position);
      EXPECT_EQ(touch.deltaPosition, frame.delta);
    }
  }
}

// Touches are listed in press order, not by id, so finger 7 comes before finger 3. Once finger 7
// is gone, finger 3 moves from index 1 to index 0, so a finger has to be followed by its fingerId
// and not by its index.
TEST(InputTouchTest, TwoFingersKeepPressOrderAndOwnPhases) {
  Input input;
  input.PressFinger(7, {1, 1});
  input.Sample();
  input.PressFinger(3, {2, 2});
  input.MoveFinger(7, {5, 1});
  input.Sample();
  ASSERT_EQ(input.TouchCount(), 2);
  EXPECT_EQ(input.GetTouch(0).fingerId, 7);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(1).fingerId, 3);
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Began);

  input.ReleaseFinger(7);
  input.Sample();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(input.GetTouch(1).phase, TouchPhase::Stationary);
  // An Ended touch stays listed for one sample and is dropped by the next.
  input.Sample();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).fingerId, 3);
}

TEST(InputTouchTest, GetTouchOutOfRangeThrows) {
  Input input;
  // ThrowsMessage calls the lambda itself, so the throwing call has to be wrapped and not made
  // directly.
  EXPECT_THAT([&] { input.GetTouch(0); }, ::testing::ThrowsMessage<std::out_of_range>(
                                              ::testing::HasSubstr("Input::GetTouch: index 0 out of range")));
  input.PressFinger(1, {0, 0});
  input.Sample();
  EXPECT_NO_THROW(input.GetTouch(0));
  EXPECT_THAT([&] { input.GetTouch(1); }, ::testing::ThrowsMessage<std::out_of_range>(
                                              ::testing::HasSubstr("Input::GetTouch: index 1 out of range")));
  // The message must show -1, not the huge value a conversion to an unsigned index would give.
  EXPECT_THAT([&] { input.GetTouch(-1); }, ::testing::ThrowsMessage<std::out_of_range>(::testing::HasSubstr(
                                               "Input::GetTouch: index -1 out of range")));
}

// Expected answers for button 0 after one sample. Down and up are edges that last one sample,
// while held is the level between them, so a fresh press is {true, true, false} and its release
// {false, false, true}.
struct MouseState {
  bool down;
  bool held;
  bool up;
};

void ExpectPrimary(const Input& input, MouseState expected) {
  EXPECT_EQ(input.GetMouseButtonDown(0), expected.down);
  EXPECT_EQ(input.GetMouseButton(0), expected.held);
  EXPECT_EQ(input.GetMouseButtonUp(0), expected.up);
}

TEST(InputMouseTest, SingleTouchDrivesPrimaryButtonAndPosition) {
  Input input;
  // Set first to show that a touch overrides the mouse: the position becomes (10, 20), not (100,
  // 100).
  input.SetMousePosition({100, 100});
  input.PressFinger(1, {10, 20});
  input.Sample();
  ExpectPrimary(input, {true, true, false});
  EXPECT_EQ(input.MousePosition(), Vector2(10, 20));

  input.MoveFinger(1, {30, 40});
  input.Sample();
  ExpectPrimary(input, {false, true, false});
  EXPECT_EQ(input.MousePosition(), Vector2(30, 40));

  input.ReleaseFinger(1);
  input.Sample();
  ExpectPrimary(input, {false, false, true});

  // With the touch gone the position stays where the finger left it and does not return to (100,
  // 100).
  input.Sample();
  ExpectPrimary(input, {false, false, false});
  EXPECT_EQ(input.MousePosition(), Vector2(30, 40));
}

TEST(InputMouseTest, SecondTouchDoesNotPressAgainAndLastEndedReleases) {
  Input input;
  input.PressFinger(1, {1, 1});
  input.Sample();
  input.PressFinger(2, {2, 2});
  input.Sample();
  // The second finger gives no new down edge, and the position stays with the first finger.
  ExpectPrimary(input, {false, true, false});
  EXPECT_EQ(input.MousePosition(), Vector2(1, 1));

  input.ReleaseFinger(1);
  input.Sample();
  // Finger 2 is still down, so lifting finger 1 gives no up edge yet.
  ExpectPrimary(input, {false, true, false});

  input.ReleaseFinger(2);
  input.Sample();
  ExpectPrimary(input, {false, false, true});
}

// Two fingers that begin in the same sample hold the button without a down edge, so code that
// waits for GetMouseButtonDown sees no press.
TEST(InputMouseTest, TwoTouchesBeganTogetherDoNotPress) {
  Input input;
  input.PressFinger(1, {1, 1});
  input.PressFinger(2, {2, 2});
  input.Sample();
  ExpectPrimary(input, {false, true, false});
}

TEST(InputMouseTest, TapWithinOneFrameIsDownThenUp) {
  Input input;
  input.PressFinger(1, {5, 5});
  input.ReleaseFinger(1);
  input.Sample();
  ExpectPrimary(input, {true, true, false});
  input.Sample();
  ExpectPrimary(input, {false, false, true});
}

TEST(InputMouseTest, RealMouseWithoutTouches) {
  Input input;
  input.SetMousePosition({3, 4});
  input.PressMouse(1);
  input.Sample();
  EXPECT_EQ(input.MousePosition(), Vector2(3, 4));
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  EXPECT_TRUE(input.GetMouseButton(1));
  input.Sample();
  EXPECT_FALSE(input.GetMouseButtonDown(1));
  EXPECT_TRUE(input.GetMouseButton(1));

  // Three changes in one frame are spread over three samples, one edge each: up, down, up. None is
  // merged away, though the button ends up released either way.
  input.ReleaseMouse(1);
  input.PressMouse(1);
  input.ReleaseMouse(1);
  input.Sample();
  EXPECT_TRUE(input.GetMouseButtonUp(1));
  input.Sample();
  EXPECT_TRUE(input.GetMouseButtonDown(1));
  input.Sample();
  EXPECT_TRUE(input.GetMouseButtonUp(1));
  EXPECT_FALSE(input.GetMouseButton(1));

  // The count is the first index past the valid buttons. Feeding a bad button throws, whereas
  // asking about one, as with -1 below, just answers false.
  EXPECT_THAT([&] { input.PressMouse(Input::kMouseButtonCount); },
              ::testing::ThrowsMessage<std::out_of_range>(::testing::HasSubstr(
                  "Input: mouse button " + std::to_string(Input::kMouseButtonCount) + " out of range")));
  EXPECT_FALSE(input.GetMouseButton(-1));
}

TEST(InputMouseTest, FeedingFromAnotherThreadReachesNextSample) {
  Input input;
  std::thread feeder([&] { input.PressFinger(1, {1, 2}); });
  // Joining first guarantees that the press was fed before Sample, so the result does not depend
  // on thread timing.
  feeder.join();
  input.Sample();
  EXPECT_EQ(input.TouchCount(), 1);
}

}  // namespace
}  // namespace engine
