#pragma once
// Multicast events. The script that owns an event is the only one that raises it; everyone else sees a
// sink that can only connect. A connection is a move-only object that disconnects when it goes away, or
// the handler is bound to a live object's handle and is skipped (and dropped) once that object is gone.
// Persistent bindings (a target and an operation) are made in scenes and templates, copied with them and
// re-aimed at the copy.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/operation.h"
#include "platform/engine/ref.h"

namespace engine {

// A binding made in a scene or a template: run `operation` on `target`, with a fixed argument or,
// when `passEventArgument` is set, with the event's own argument.
struct PersistentCall {
  Ref<Object> target;
  std::string operation;
  Value argument;
  bool passEventArgument = false;
};

namespace detail {
// What a connection needs of its event's handler list, whatever the event's arguments.
class HandlerList {
 public:
  virtual ~HandlerList() = default;
  virtual void Remove(std::uint64_t id) = 0;
};
}  // namespace detail

// Disconnects its handler when it goes away. Outliving the event is safe.
class [[nodiscard]] Connection {
 public:
  Connection() = default;
  Connection(std::weak_ptr<detail::HandlerList> list, std::uint64_t id) : list_(std::move(list)), id_(id) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Connection(Connection&& other) noexcept : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      list_ = std::move(other.list_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~Connection() { Disconnect(); }

  // Safe inside a handler of the event, also for the handler that runs.
  void Disconnect() {
    if (auto list = list_.lock()) list->Remove(id_);
    list_.reset();
    id_ = 0;
  }
  bool Connected() const { return !list_.expired() && id_ != 0; }

 private:
  std::weak_ptr<detail::HandlerList> list_;
  std::uint64_t id_ = 0;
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
  // Runs every binding; an error of one is reported and the others still run.
  void InvokePersistent(const Value& eventArgument, std::exception_ptr& firstError) const;
  // Inside an engine's frame the error goes to that engine's log at once; outside every frame the first
  // error is kept, to be thrown once every handler ran.
  static void Report(std::exception_ptr error, std::exception_ptr& firstError) noexcept;

 private:
  std::vector<PersistentCall> persistent_;
};

// The connect-only face of an event with these arguments.
template <class... Args>
class EventSink : public EventBase {
 public:
  using Handler = std::function<void(Args...)>;

  EventSink() = default;
  // Copies carry the persistent bindings only: run-time handlers belong to whoever connected them.
  EventSink(const EventSink& other) : EventBase(other) {}
  EventSink& operator=(const EventSink& other) {
    EventBase::operator=(other);
    return *this;
  }

  // Runs `handler` on every raise until the returned connection goes away.
  Connection Connect(Handler handler) {
    List& list = EnsureList();
    return Connection(list_, list.Add(std::move(handler), RefBase(), false));
  }
  // Runs `handler` on every raise while `bound` lives; once it is destroyed the handler is dropped.
  void Connect(const Object& bound, Handler handler) {
    EnsureList().Add(std::move(handler), RefBase(&bound), true);
  }
  // Drops every handler bound to `bound`.
  void Disconnect(const Object& bound) {
    if (!list_) return;
    for (auto& entry : list_->entries) {
      if (entry.bound && entry.owner.GetObject() == &bound) entry.handler = nullptr;
    }
    list_->CompactIfIdle();
  }

  std::size_t HandlerCount() const {
    if (!list_) return 0;
    std::size_t count = 0;
    for (const auto& entry : list_->entries)
      count += entry.handler && (!entry.bound || entry.owner.GetObject());
    return count;
  }

 protected:
  // Runs the persistent bindings, then the handlers present when raising began, in order of connecting.
  void RaiseAll(Args... args) {
    std::exception_ptr firstError;
    if constexpr (sizeof...(Args) == 1) {
      InvokePersistent(ToValue(args...), firstError);
    } else {
      InvokePersistent(Value{}, firstError);
    }
    if (list_) {
      // Held, so that a handler that destroys the event's owner cannot pull the list away mid-raise.
      std::shared_ptr<List> list = list_;
      ++list->raising;
      const std::size_t count = list->entries.size();
      for (std::size_t i = 0; i < count; ++i) {
        Entry& entry = list->entries[i];
        if (!entry.handler) continue;
        if (entry.bound && !entry.owner.GetObject()) {
          entry.handler = nullptr;
          continue;
        }
        // Copied so that disconnecting this handler from inside it leaves the running call intact.
        Handler handler = entry.handler;
        try {
          handler(args...);
        } catch (...) {
          Report(std::current_exception(), firstError);
        }
      }
      --list->raising;
      list->CompactIfIdle();
    }
    if (firstError) std::rethrow_exception(firstError);
  }

 private:
  struct Entry {
    std::uint64_t id;
    Handler handler;
    RefBase owner;
    bool bound;
  };
  struct List final : detail::HandlerList {
    std::vector<Entry> entries;
    std::uint64_t lastId = 0;
    int raising = 0;

    std::uint64_t Add(Handler handler, RefBase owner, bool bound) {
      entries.push_back({++lastId, std::move(handler), std::move(owner), bound});
      return lastId;
    }
    void Remove(std::uint64_t id) override {
      for (auto& entry : entries) {
        if (entry.id == id) entry.handler = nullptr;
      }
      CompactIfIdle();
    }
    void CompactIfIdle() {
      if (raising == 0) std::erase_if(entries, [](const Entry& e) { return e.handler == nullptr; });
    }
  };

  List& EnsureList() {
    if (!list_) list_ = std::make_shared<List>();
    return *list_;
  }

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

  std::shared_ptr<List> list_;
};

// An event of `Owner`: only `Owner` raises it. A raise runs every binding and handler even when one
// throws; an error is written to the log of the engine whose frame is running, or, outside every frame,
// thrown once all have run. So an owner changes its own state before it raises.
template <class Owner, class... Args>
class Event : public EventSink<Args...> {
 public:
  using EventSink<Args...>::EventSink;

 private:
  friend Owner;
  void Raise(Args... args) { this->RaiseAll(std::forward<Args>(args)...); }
};

}  // namespace engine
