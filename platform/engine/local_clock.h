#pragma once

// The engine's wall clock: real local time by default, fixable and steppable so time-dependent behaviour
// can be tested deterministically.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// One per engine; safe to read from any thread.
class LocalClock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  TimePoint Now() const;
  // Freezes the clock at the given time.
  void Set(TimePoint time);
  // Moves a frozen clock forward; on real time it shifts every later reading by the same amount.
  void Advance(std::chrono::milliseconds delta);
  // Returns to the real time and drops any shift.
  void UseRealTime();

  // Now() in the process time zone.
  LocalDateTime NowLocal() const;
  // Throws std::runtime_error when the time cannot be represented as a calendar date.
  static LocalDateTime ToLocal(TimePoint time);
  // The local time as a count of 100-nanosecond ticks since the start of year 1 (the proleptic Gregorian
  // calendar), as file names made from the time count it. Throws as ToLocal does.
  static std::int64_t LocalTicks(TimePoint time);

  // Tokens: yyyy (at least four digits), MM, dd, HH (24-hour), mm, ss, fff (milliseconds); case matters and
  // every other character, including lone letters, is copied as is.
  static std::string Format(const LocalDateTime& time, std::string_view pattern);

 private:
  mutable std::mutex mutex_;
  std::optional<TimePoint> fixed_;
  std::chrono::milliseconds offset_{0};
};

}  // namespace engine
