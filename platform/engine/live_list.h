#pragma once
// The objects a service works on while they are live (the enabled components it drives): each added once
// in constant time, removed in constant time, walked in the order of adding while the walk itself adds
// and removes, and compacted once a frame. A destroyed object drops out of every walk at once, and out of
// the list at the next Prune.

#include <cstddef>
#include <unordered_map>
#include <vector>

#include "platform/engine/ref.h"

namespace engine {

template <class T>
class LiveList {
 public:
  // Adds the object unless it is listed; false when it was.
  bool Add(T& item) {
    const ObjectLife* key = item.Life().get();
    if (index_.contains(key)) return false;
    index_.emplace(key, entries_.size());
    entries_.push_back({Ref<T>(&item), key});
    return true;
  }

  // Takes the object out; a walk under way does not reach it any more. False when it was not listed.
  bool Remove(const T& item) {
    auto it = index_.find(item.Life().get());
    if (it == index_.end()) return false;
    entries_[it->second] = {};
    index_.erase(it);
    ++holes_;
    return true;
  }

  // Listed and not destroyed.
  bool Contains(const T& item) const {
    auto it = index_.find(item.Life().get());
    return it != index_.end() && entries_[it->second].ref.Get() == &item;
  }

  // Calls `visit(T&)` for the live objects listed when the walk began, in the order they were added, each
  // only while it is still listed and alive when its turn comes. What the calls add waits for the next walk.
  template <class F>
  void ForEach(F&& visit) const {
    const std::size_t end = entries_.size();
    const Walk walk(walking_);
    for (std::size_t i = 0; i < end; ++i) {
      if (T* item = Live(i)) visit(*item);
    }
  }

  // The first live object `match(const T&)` accepts, in the order of adding; none when no object does.
  template <class F>
  T* FindIf(F&& match) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (T* item = Live(i); item != nullptr && match(*item)) return item;
    }
    return nullptr;
  }

  // The live objects now, in the order of adding.
  std::vector<T*> Items() const {
    std::vector<T*> items;
    items.reserve(entries_.size() - holes_);
    ForEach([&items](T& item) { items.push_back(&item); });
    return items;
  }

  bool Empty() const {
    return FindIf([](const T&) { return true; }) == nullptr;
  }

  // Closes the gaps that removals and destroyed objects left; once a frame, by the list's owner. Does
  // nothing while a walk is under way, or when nothing has gone since the last time.
  void Prune() {
    if (walking_ > 0 || (holes_ == 0 && !sawDead_)) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      Entry& entry = entries_[i];
      if (entry.key == nullptr) continue;
      if (!entry.ref) {
        index_.erase(entry.key);
        continue;
      }
      if (kept != i) {
        index_[entry.key] = kept;
        entries_[kept] = std::move(entry);
      }
      ++kept;
    }
    entries_.resize(kept);
    holes_ = 0;
    sawDead_ = false;
  }

  void Clear() {
    index_.clear();
    if (walking_ > 0) {
      for (Entry& entry : entries_) entry = {};
      holes_ = entries_.size();
    } else {
      entries_.clear();
      holes_ = 0;
    }
    sawDead_ = false;
  }

 private:
  struct Entry {
    Ref<T> ref;
    // The object's life, which the handle keeps, so no other object takes its key while it is listed.
    const ObjectLife* key = nullptr;
  };

  // Counts a walk under way for its scope, so a Prune from inside it waits.
  class Walk {
   public:
    explicit Walk(int& walking) : walking_(walking) { ++walking_; }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() { --walking_; }

   private:
    int& walking_;
  };

  T* Live(std::size_t i) const {
    const Entry& entry = entries_[i];
    if (entry.key == nullptr) return nullptr;
    T* item = entry.ref.Get();
    if (item == nullptr) sawDead_ = true;
    return item;
  }

  std::vector<Entry> entries_;
  std::unordered_map<const ObjectLife*, std::size_t> index_;
  std::size_t holes_ = 0;
  mutable bool sawDead_ = false;
  mutable int walking_ = 0;
};

}  // namespace engine
