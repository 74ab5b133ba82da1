#pragma once
// Messages for the user: each is shown on screen for its display time, one after another in order of
// enqueueing. What is shown now and what waits are readable, for drawing and for tests.

#include <deque>
#include <optional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"

namespace ar {

class MessagePopup final : public engine::EngineService {
 public:
  struct Message {
    std::string text;
    float seconds = 0;
  };

  explicit MessagePopup(engine::Engine& engine) : engine_(engine) {}
  static MessagePopup& Of(engine::Engine& engine) { return engine.Service<MessagePopup>(); }

  // Shown at once when nothing is on screen, else after the messages before it.
  void EnqueueMessage(std::string text, float seconds);
  // The message on screen, if any.
  const std::optional<Message>& Current() const { return current_; }
  const std::deque<Message>& Waiting() const { return waiting_; }
  // The messages shown, in order, so a run can be checked afterwards; the latest 200.
  const std::deque<Message>& History() const { return history_; }
  // The messages queued, in queue order, whether or not shown yet; the latest 200.
  const std::deque<Message>& Queued() const { return queued_; }
  // Messages queued since the start; Queued() holds the last of them.
  std::size_t QueuedCount() const { return queuedCount_; }

  void OnDeviceUpdate() override;

 private:
  void ShowNext();

  engine::Engine& engine_;
  std::optional<Message> current_;
  double shownAt_ = 0;
  std::deque<Message> waiting_;
  std::deque<Message> history_;
  std::deque<Message> queued_;
  std::size_t queuedCount_ = 0;
};

}  // namespace ar
