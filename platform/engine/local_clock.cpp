/*
 * Keeps one adjustable wall clock and turns its time points into local calendar fields, tick
 * counts and text. A reading is either the frozen time or the system time plus an offset, and one
 * mutex guards both, so a reader never sees half of a change. The conversions are static and touch
 * no clock state; tick counting builds on the calendar conversion, and formatting works on fields
 * already converted.
 */
#include "platform/engine/local_clock.h"

#include <ctime>
#include <stdexcept>

namespace engine {
namespace {

// The width counts digits only, and the sign goes before the zeros: -5 at width 4 gives "-0005".
// Longer numbers are not cut.
void AppendPadded(std::string& out, int value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

LocalClock::TimePoint LocalClock::Now() const {
  std::lock_guard lock(mutex_);
  if (fixed_) return *fixed_;
  return std::chrono::system_clock::now() + offset_;
}

void LocalClock::Set(TimePoint time) {
  std::lock_guard lock(mutex_);
  fixed_ = time;
  offset_ = std::chrono::milliseconds(0);
}

void LocalClock::Advance(std::chrono::milliseconds delta) {
  std::lock_guard lock(mutex_);
  if (fixed_) {
    *fixed_ += delta;
  } else {
    offset_ += delta;
  }
}

void LocalClock::UseRealTime() {
  std::lock_guard lock(mutex_);
  fixed_.reset();
  offset_ = std::chrono::milliseconds(0);
}

LocalDateTime LocalClock::NowLocal() const {
  // Takes no lock here, because Now() locks mutex_ and a std::mutex must not be locked twice by
  // one thread.
  return ToLocal(Now());
}

LocalDateTime LocalClock::ToLocal(TimePoint time) {
  // Floor rather than truncate so times before 1970 keep a non-negative millisecond part.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  // One millisecond before 1970 floors to second -1, which leaves 999 here.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time - seconds);
  const std::time_t raw = std::chrono::system_clock::to_time_t(seconds);
  std::tm parts{};
  if (localtime_r(&raw, &parts) == nullptr) throw std::runtime_error("LocalClock: time outside the calendar");
  return {parts.tm_year + 1900,
          parts.tm_mon + 1,
          parts.tm_mday,
          parts.tm_hour,
          parts.tm_min,
          parts.tm_sec,
          static_cast<int>(millis.count())};
}

// Only whole seconds pass through the calendar; the remainder is added at the end, since
// LocalDateTime would cut it to milliseconds. Local midnight on 2 January of year 1 gives
// 864,000,000,000. When clocks are turned back, two different times can give the same count.
std::int64_t LocalClock::LocalTicks(TimePoint time) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const LocalDateTime local = ToLocal(seconds);
  const std::chrono::sys_days day = std::chrono::year_month_day(
      std::chrono::year(local.year), std::chrono::month(static_cast<unsigned>(local.month)),
      std::chrono::day(static_cast<unsigned>(local.day)));
  const std::chrono::sys_days yearOne =
      std::chrono::year_month_day(std::chrono::year(1), std::chrono::January, std::chrono::day(1));
  const auto sinceYearOne = (day - yearOne) + std::chrono::hours(local.hour) +
                            std::chrono::minutes(local.minute) + std::chrono::seconds(local.second);
  return std::chrono::duration_cast<Ticks>(sinceYearOne).count() +
         std::chrono::duration_cast<Ticks>(time - seconds).count();
}

std::string LocalClock::Format(const LocalDateTime& time, std::string_view pattern) {
  struct Token {
    std::string_view text;
    int LocalDateTime::*field;
    int width;
  };
  static constexpr Token kTokens[] = {
      {"yyyy", &LocalDateTime::year, 4},       {"MM", &LocalDateTime::month, 2},
      {"dd", &LocalDateTime::day, 2},          {"HH", &LocalDateTime::hour, 2},
      {"mm", &LocalDateTime::minute, 2},       {"ss", &LocalDateTime::second, 2},
      {"fff", &LocalDateTime::millisecond, 3},
  };
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    bool matched = false;
    for (const Token& token : kTokens) {
      // No token is a prefix of another, so table order does not matter. "MMM" in May gives "05M":
      // one token, then a lone letter.
      if (pattern.substr(i).starts_with(token.text)) {
        AppendPadded(out, time.*token.field, token.width);
        i += token.text.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += pattern[i++];
  }
  return out;
}

}  // namespace engine
