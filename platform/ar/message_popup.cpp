#include "platform/ar/message_popup.h"

namespace ar {

namespace {
constexpr std::size_t kHistoryLength = 200;
}

void MessagePopup::EnqueueMessage(std::string text, float seconds) {
  queued_.push_back({text, seconds});
  if (queued_.size() > kHistoryLength) queued_.pop_front();
  ++queuedCount_;
  waiting_.push_back({std::move(text), seconds});
  if (!current_) ShowNext();
}

void MessagePopup::ShowNext() {
  current_.reset();
  if (waiting_.empty()) return;
  current_ = std::move(waiting_.front());
  waiting_.pop_front();
  shownAt_ = engine_.Time().time;
  history_.push_back(*current_);
  if (history_.size() > kHistoryLength) history_.pop_front();
}

void MessagePopup::OnDeviceUpdate() {
  // Engine time is taken at the start of a frame, so a message of N seconds stays for N seconds of frames.
  while (current_ && engine_.Time().time - shownAt_ >= current_->seconds - 1e-6) ShowNext();
}

}  // namespace ar
