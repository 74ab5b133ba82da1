#pragma once
// Multicast events: handlers added at run time plus persistent bindings (target and operation) that
// templates copy and re-aim.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/engine/operation.h"
#include "platform/engine/ref.h"

namespace engine {

using EventToken = std::uint64_t;

// A binding made in a scene or a template: run `operation` on `target`, with a fixed argument or,
// when `passEventArgument` is set, with the event's own argument.
struct PersistentCall {
  Ref<Object> target;
  std::string operation;
  Value argument;
  bool passEventArgument = false;
};

class EventBase {
 public:
  void AddPersistent(Ref<Object> target, std::string operation, Value argument = {}) {
    persistent_.push_back({std::move(target), std::move(operation), std::move(argument), false});
  }
  void AddPersistentDynamic(Ref<Object> target, std::string operation) {
    persistent_.push_back({std::move(target), std::move(operation), {}, true});
  }
  std::vector<PersistentCall>& PersistentCalls() { return persistent_; }
  const std::vector<PersistentCall>& PersistentCalls() const { return persistent_; }

 protected:
  void InvokePersistent(const Value& eventArgument) const;

 private:
  std::vector<PersistentCall> persistent_;
};

template <class... Args>
class Event : public EventBase {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  // Copies carry the persistent bindings only: run-time handlers belong to whoever added them.
  Event(const Event& other) : EventBase(other) {}
  Event& operator=(const Event& other) {
    EventBase::operator=(other);
    return *this;
  }

  EventToken Add(Handler handler) {
    const EventToken token = ++lastToken_;
    handlers_.push_back({token, std::move(handler)});
    return token;
  }

  // Safe inside a handler of this event, also for the handler that runs.
  void Remove(EventToken token) {
    for (auto& entry : handlers_) {
      if (entry.token == token) entry.handler = nullptr;
    }
    if (raising_ == 0) Compact();
  }

  void RemoveAll() {
    for (auto& entry : handlers_) entry.handler = nullptr;
    if (raising_ == 0) Compact();
  }

  std::size_t HandlerCount() const {
    return static_cast<std::size_t>(std::count_if(handlers_.begin(), handlers_.end(),
                                                  [](const Entry& e) { return e.handler != nullptr; }));
  }

  // Runs the persistent bindings, then the handlers present when raising began, in order of adding.
  void Raise(Args... args) {
    if constexpr (sizeof...(Args) == 1) {
      InvokePersistent(ToValue(args...));
    } else {
      InvokePersistent(Value{});
    }
    ++raising_;
    struct Guard {
      Event* self;
      ~Guard() {
        if (--self->raising_ == 0) self->Compact();
      }
    } guard{this};
    const std::size_t count = handlers_.size();
    for (std::size_t i = 0; i < count; ++i) {
      // Copied so that removing this handler from inside it leaves the running call intact.
      Handler handler = handlers_[i].handler;
      if (handler) handler(args...);
    }
  }

 private:
  struct Entry {
    EventToken token;
    Handler handler;
  };

  template <class A>
  static Value ToValue(const A& value) {
    using Plain = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<Plain, bool> || std::is_same_v<Plain, int> || std::is_same_v<Plain, float> ||
                  std::is_same_v<Plain, std::string>) {
      return Value(value);
    } else {
      return Value{};
    }
  }

  void Compact() {
    std::erase_if(handlers_, [](const Entry& e) { return e.handler == nullptr; });
  }

  std::vector<Entry> handlers_;
  EventToken lastToken_ = 0;
  int raising_ = 0;
};

}  // namespace engine
