#include "platform/engine/event.h"

namespace engine {

void EventBase::InvokePersistent(const Value& eventArgument) const {
  // Copied: a binding's operation may change this event's bindings.
  const std::vector<PersistentCall> calls = persistent_;
  for (const PersistentCall& call : calls) {
    Object* target = call.target.GetObject();
    if (!target) continue;
    if (!target->InvokeOperation(call.operation, call.passEventArgument ? eventArgument : call.argument)) {
      throw OperationError("event binding: '" + target->Name() + "' has no operation '" + call.operation +
                           "'");
    }
  }
}

}  // namespace engine
