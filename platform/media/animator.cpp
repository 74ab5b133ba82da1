/*
 * Advances the state machine by at most one transition per late frame; a trigger that no
 * transition from the current state waits for stays set.
 */
#include "platform/media/animator.h"

namespace media {

void Animator::OnLateFrame() {
  if (!entered_) {
    current_ = entryState;
    entered_ = true;
  }
  for (const AnimatorTransition& transition : transitions) {
    if (!transition.from.empty() && transition.from != current_) continue;
    auto trigger = triggers_.find(transition.trigger);
    if (trigger == triggers_.end()) continue;
    triggers_.erase(trigger);
    current_ = transition.to;
    history_.push_back(current_);
    return;
  }
}

}  // namespace media
