#pragma once
// An animation state machine driven by named triggers: a set trigger stays set until a transition that
// waits for it changes the state, which consumes it.

#include <set>
#include <string>
#include <vector>

#include "platform/engine/script.h"

namespace media {

struct AnimatorTransition {
  std::string from;  // empty: from any state
  std::string trigger;
  std::string to;
};

class Animator : public engine::Script {
 public:
  Animator() = default;
  // A copy keeps the state machine and starts at its entry state with no trigger set.
  Animator(const Animator& other)
      : Script(other), entryState(other.entryState), transitions(other.transitions) {}

  std::string entryState = "Entry";
  // Tried in order; at most one state change a frame.
  std::vector<AnimatorTransition> transitions;

  // The transitions are read by the registration, each from [from, trigger, to].
  template <class V>
  void Fields(V& v) {
    v("entryState", entryState);
  }

  void SetTrigger(const std::string& name) { triggers_.insert(name); }
  void ResetTrigger(const std::string& name) { triggers_.erase(name); }
  bool IsTriggerSet(const std::string& name) const { return triggers_.contains(name); }
  const std::set<std::string>& SetTriggers() const { return triggers_; }

  // The entry state until the first state change.
  const std::string& CurrentState() const { return entered_ ? current_ : entryState; }
  // The states entered, oldest first, since the animator was created.
  const std::vector<std::string>& History() const { return history_; }

 protected:
  // After the frame's scripts, so triggers they set change the state in the same frame.
  void OnLateFrame() override;

 private:
  std::set<std::string> triggers_;
  std::string current_;
  bool entered_ = false;
  std::vector<std::string> history_;
};

}  // namespace media
