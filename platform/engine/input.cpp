/*
 * Collects finger and mouse events as they are fed and turns them into one consistent state per
 * call to Sample. The feeding methods only append to queues or update pending values under
 * feedMutex_; Sample takes these out, applies them and publishes the result that the getters read
 * until the next call. A finger can't begin and finish in one sample, and a button changes at most
 * once per sample, so a quick tap is spread over several samples instead of being lost. While
 * touches exist, they also drive the mouse position and button 0.
 */
#include "platform/engine/input.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

namespace engine {
namespace {

// Run by the feeding methods before they queue anything, so each queued button is a valid index
// for SampleButtons.
void CheckButton(int button) {
  if (button < 0 || button >= Input::kMouseButtonCount) {
    throw std::out_of_range("Input: mouse button " + std::to_string(button) + " out of range");
  }
}

bool IsFinished(TouchPhase phase) {
  return phase == TouchPhase::Ended || phase == TouchPhase::Canceled;
}

}  // namespace

void Input::PressFinger(int fingerId, Vector2 position) {
  std::lock_guard lock(feedMutex_);
  fingerEvents_.push_back({EventKind::Press, fingerId, position});
}

void Input::MoveFinger(int fingerId, Vector2 position) {
  std::lock_guard lock(feedMutex_);
  // Only the last position before a sample matters, so a stream of moves must not grow the queue.
  for (auto it = fingerEvents_.rbegin(); it != fingerEvents_.rend(); ++it) {
    // Only this finger's newest event matters. If it is a Move, it is overwritten; if it is a
    // Press or Release, the new Move is appended, so the finger's events keep their order.
    if (it->fingerId != fingerId) continue;
    if (it->kind == EventKind::Move) {
      it->position = position;
      return;
    }
    break;
  }
  fingerEvents_.push_back({EventKind::Move, fingerId, position});
}

void Input::ReleaseFinger(int fingerId) {
  std::lock_guard lock(feedMutex_);
  fingerEvents_.push_back({EventKind::Release, fingerId, {}});
}

void Input::CancelFinger(int fingerId) {
  std::lock_guard lock(feedMutex_);
  fingerEvents_.push_back({EventKind::Cancel, fingerId, {}});
}

void Input::SetMousePosition(Vector2 position) {
  std::lock_guard lock(feedMutex_);
  fedMousePosition_ = position;
  mouseMoved_ = true;
}

void Input::PressMouse(int button) {
  CheckButton(button);
  std::lock_guard lock(feedMutex_);
  buttonEvents_.push_back({button, true});
}

void Input::ReleaseMouse(int button) {
  CheckButton(button);
  std::lock_guard lock(feedMutex_);
  buttonEvents_.push_back({button, false});
}

void Input::ScrollMouse(float notches) {
  std::lock_guard lock(feedMutex_);
  // Adds up between samples: feeding 1 and then 0.5 gives a delta of 1.5.
  fedScroll_ += notches;
}

void Input::Sample() {
  std::deque<FingerEvent> fingerEvents;
  std::deque<ButtonEvent> buttonEvents;
  Vector2 fedMouse{0.0f};
  bool mouseMoved = false;
  {
    std::lock_guard lock(feedMutex_);
    // Swapping empties the shared queues in one short step, so feeders aren't blocked while the
    // events are processed.
    fingerEvents.swap(fingerEvents_);
    buttonEvents.swap(buttonEvents_);
    fedMouse = fedMousePosition_;
    mouseMoved = std::exchange(mouseMoved_, false);
    // The pending amount is reset here, so a sample with no new scrolling reports 0.
    scrollDelta_ = std::exchange(fedScroll_, 0.0f);
  }

  std::deque<FingerEvent> heldFingers = SampleTouches(std::move(fingerEvents));
  std::deque<ButtonEvent> heldButtons = SampleButtons(std::move(buttonEvents));
  {
    // Held-back events are older than anything fed during this sample, so they go in front.
    std::lock_guard lock(feedMutex_);
    fingerEvents_.insert(fingerEvents_.begin(), heldFingers.begin(), heldFingers.end());
    buttonEvents_.insert(buttonEvents_.begin(), heldButtons.begin(), heldButtons.end());
  }

  // Starts from the real button state each time, because DeriveMouseFromTouches overwrites button
  // 0 in `buttons_`. `realButtons_` stays free of touch input, and SampleButtons relies on that.
  buttons_ = realButtons_;
  // Without a new mouse position the old one stays, including one left by a finger that has since
  // lifted.
  if (mouseMoved) mousePosition_ = fedMouse;
  if (!touches_.empty()) DeriveMouseFromTouches();
}

// Returns the events that must wait for the next sample. Press, Release, Press of one finger takes
// three samples: the first shows Began, the second Ended, and the third drops the ended touch and
// shows Began again.
std::deque<Input::FingerEvent> Input::SampleTouches(std::deque<FingerEvent> events) {
  // A finished touch stays visible for one whole sample and is dropped at the start of the next.
  std::erase_if(touches_, [](const Touch& touch) { return IsFinished(touch.phase); });
  std::vector<Vector2> previous;
  previous.reserve(touches_.size());
  for (const Touch& touch : touches_) previous.push_back(touch.position);
  // New touches are appended and none are removed below, so indices under `carriedOver` keep
  // matching `previous`.
  const std::size_t carriedOver = touches_.size();

  std::unordered_set<int> changed;   // fingers that began or finished this frame
  std::unordered_set<int> deferred;  // fingers with an event held back, so later ones must wait too
  std::deque<FingerEvent> held;
  const auto find = [this](int fingerId) {
    return std::find_if(touches_.begin(), touches_.end(),
                        [fingerId](const Touch& touch) { return touch.fingerId == fingerId; });
  };

  for (const FingerEvent& event : events) {
    if (deferred.contains(event.fingerId)) {
      held.push_back(event);
      continue;
    }
    const auto touch = find(event.fingerId);
    const bool exists = touch != touches_.end();
    const bool finished = exists && IsFinished(touch->phase);
    switch (event.kind) {
      case EventKind::Press:
        // The finished touch still occupies this finger id until the next sample, so the new press
        // waits.
        if (finished) {
          deferred.insert(event.fingerId);
          held.push_back(event);
        } else if (exists) {
          // A second press without a release only moves the touch.
          touch->position = event.position;
        } else {
          touches_.push_back({event.fingerId, event.position, Vector2(0.0f), TouchPhase::Began});
          changed.insert(event.fingerId);
        }
        break;
      case EventKind::Move:
        if (exists && !finished) touch->position = event.position;
        break;
      case EventKind::Release:
      case EventKind::Cancel:
        if (!exists || finished) break;
        // The touch began in this very sample; finishing it now would hide its Began phase from
        // readers.
        if (changed.contains(event.fingerId)) {
          deferred.insert(event.fingerId);
          held.push_back(event);
        } else {
          touch->phase = event.kind == EventKind::Release ? TouchPhase::Ended : TouchPhase::Canceled;
          changed.insert(event.fingerId);
        }
        break;
    }
  }

  for (std::size_t i = 0; i < touches_.size(); ++i) {
    Touch& touch = touches_[i];
    if (i >= carriedOver) continue;  // began this frame: no delta yet
    // Covers all moves since the last sample, and is also set for a touch that finishes now.
    touch.deltaPosition = touch.position - previous[i];
    if (!IsFinished(touch.phase)) {
      touch.phase = touch.deltaPosition != Vector2(0.0f) ? TouchPhase::Moved : TouchPhase::Stationary;
    }
  }
  return held;
}

// Applies the first real change of each button and returns the later ones for the next sample, so
// down and up are never both set in one sample.
std::deque<Input::ButtonEvent> Input::SampleButtons(std::deque<ButtonEvent> events) {
  for (ButtonState& state : realButtons_) state.down = state.up = false;
  std::array<bool, kMouseButtonCount> deferred{};
  std::deque<ButtonEvent> held;
  for (const ButtonEvent& event : events) {
    ButtonState& state = realButtons_[event.button];
    // Once one event of a button waits, its later ones wait too, otherwise a release could
    // overtake the press before it.
    if (deferred[event.button]) {
      held.push_back(event);
    } else if (event.down == state.held) {
      // Pressing a held button or releasing a free one changes nothing.
    } else if (state.down || state.up) {
      deferred[event.button] = true;
      held.push_back(event);
    } else {
      state.held = event.down;
      state.down = event.down;
      state.up = !event.down;
    }
  }
  return held;
}

// Needs at least one touch, because it reads the front one. Buttons other than 0 keep their real
// mouse state.
void Input::DeriveMouseFromTouches() {
  mousePosition_ = touches_.front().position;
  const bool anyActive = std::any_of(touches_.begin(), touches_.end(),
                                     [](const Touch& touch) { return !IsFinished(touch.phase); });
  ButtonState& primary = buttons_[0];
  // A second finger that lands while the first is held gives two touches, so it causes no new
  // button-down.
  primary.down = touches_.size() == 1 && touches_.front().phase == TouchPhase::Began;
  primary.held = anyActive;
  // Set once all listed touches have finished; the next sample removes them, so it lasts a single
  // sample.
  primary.up = !anyActive;
}

// Throws for a bad index, unlike the mouse button getters below, which answer false for an unknown
// button.
const Touch& Input::GetTouch(int index) const {
  if (index < 0 || index >= TouchCount()) {
    throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) + " out of range");
  }
  return touches_[static_cast<std::size_t>(index)];
}

bool Input::GetMouseButtonDown(int button) const {
  return button >= 0 && button < kMouseButtonCount && buttons_[button].down;
}

bool Input::GetMouseButton(int button) const {
  return button >= 0 && button < kMouseButtonCount && buttons_[button].held;
}

bool Input::GetMouseButtonUp(int button) const {
  return button >= 0 && button < kMouseButtonCount && buttons_[button].up;
}

}  // namespace engine
