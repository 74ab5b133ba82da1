#pragma once

// Touch and mouse input: programs and tests feed raw finger and button events, and the engine samples them
// once per frame into the per-frame state that scripts read.

#include <array>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/engine/math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position{0.0f};       // pixels, origin lower left
  Vector2 deltaPosition{0.0f};  // since the previous frame; zero on the frame it began
  TouchPhase phase = TouchPhase::Began;
};

// One per engine. The feeding side may be called from any thread (a mutex guards it); Sample and the reading
// side belong to the main thread.
//
// Every press, release and cancel gets a frame of its own: a finger pressed and released between two samples
// is Began on one frame and Ended on the next. Moves between samples are folded into the next frame.
// While touches exist they drive the mouse: touch 0 gives the position and the touches give button 0.
class Input {
 public:
  static constexpr int kMouseButtonCount = 8;

  // Feeding side. Pressing a finger that is already down counts as a move; moving or releasing a finger that
  // is not down is ignored. Buttons outside [0, kMouseButtonCount) throw std::out_of_range.
  void PressFinger(int fingerId, Vector2 position);
  void MoveFinger(int fingerId, Vector2 position);
  void ReleaseFinger(int fingerId);
  void CancelFinger(int fingerId);
  void SetMousePosition(Vector2 position);
  void PressMouse(int button);
  void ReleaseMouse(int button);
  // Turns of the mouse wheel in notches, positive away from the user; they add up until the next sample.
  void ScrollMouse(float notches);

  // Turns what was fed since the previous call into this frame's state.
  void Sample();

  // Reading side; touches are in the order their fingers went down.
  int TouchCount() const { return static_cast<int>(touches_.size()); }
  // Throws std::out_of_range for an index outside [0, TouchCount()).
  const Touch& GetTouch(int index) const;
  // Buttons outside [0, kMouseButtonCount) read false.
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButton(int button) const;
  bool GetMouseButtonUp(int button) const;
  Vector2 MousePosition() const { return mousePosition_; }
  // The notches the wheel turned since the previous frame.
  float MouseScrollDelta() const { return scrollDelta_; }

 private:
  enum class EventKind { Press, Move, Release, Cancel };
  struct FingerEvent {
    EventKind kind;
    int fingerId;
    Vector2 position;
  };
  struct ButtonEvent {
    int button;
    bool down;
  };
  struct ButtonState {
    bool held = false;
    bool down = false;
    bool up = false;
  };

  // Each returns the events held back for the next frame because their finger or button already changed
  // state in this one.
  std::deque<FingerEvent> SampleTouches(std::deque<FingerEvent> events);
  std::deque<ButtonEvent> SampleButtons(std::deque<ButtonEvent> events);
  void DeriveMouseFromTouches();

  std::mutex feedMutex_;
  std::deque<FingerEvent> fingerEvents_;
  std::deque<ButtonEvent> buttonEvents_;
  Vector2 fedMousePosition_{0.0f};
  bool mouseMoved_ = false;
  float fedScroll_ = 0;

  std::vector<Touch> touches_;
  std::array<ButtonState, kMouseButtonCount> realButtons_{};
  std::array<ButtonState, kMouseButtonCount> buttons_{};
  Vector2 mousePosition_{0.0f};
  float scrollDelta_ = 0;
};

}  // namespace engine
