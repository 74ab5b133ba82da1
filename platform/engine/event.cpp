/*
 * Runs an event's scene-made bindings ahead of its connected handlers and sends each failure to
 * the running engine's log or back to the raise.
 */
#include "platform/engine/event.h"

#include "platform/engine/engine.h"

namespace engine {

void EventBase::InvokePersistent(const Value& eventArgument, std::exception_ptr& firstError) const {
  // Copied: a binding's operation may change this event's bindings.
  const std::vector<PersistentCall> calls = persistent_;
  for (const PersistentCall& call : calls) {
    Object* target = call.target.GetObject();
    // A binding whose target is gone is skipped silently; only a live target lacking the operation
    // counts as an error.
    if (!target) continue;
    try {
      if (!target->InvokeOperation(call.operation, call.passEventArgument ? eventArgument : call.argument)) {
        // Caught just below, so it is reported like an exception from the operation itself.
        throw OperationError("event binding: '" + target->Name() + "' has no operation '" + call.operation +
                             "'");
      }
    } catch (...) {
      Report(std::current_exception(), firstError);
    }
  }
}

void EventBase::Report(std::exception_ptr error, std::exception_ptr& firstError) noexcept {
  Engine* running = Engine::Running();
  if (!running) {
    if (!firstError) firstError = error;
    return;
  }
  try {
    // Rethrowing is the way to reach the message; nothing may escape this noexcept function.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    running->LogException(e.what());
  } catch (...) {
    running->LogException("unknown exception");
  }
}

}  // namespace engine
