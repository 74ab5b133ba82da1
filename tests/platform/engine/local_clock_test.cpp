/*
 * Checks a clock that either follows the system time, shifted by what it was advanced, or stands
 * still at a set instant. The first cases switch between the two and read the time back. The
 * others turn instants into local calendar fields, text and tick counts. Where local time matters,
 * instants are built from calendar fields in the process's own zone, so the expected values hold
 * wherever the tests run.
 */
#include "platform/engine/local_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using TimePoint = LocalClock::TimePoint;

TEST(LocalClockTest, SetFreezesAndAdvanceSteps) {
  LocalClock clock;
  const TimePoint start = TimePoint(1'700'000'000s);
  clock.Set(start);
  EXPECT_EQ(clock.Now(), start);
  EXPECT_EQ(clock.Now(), start);
  clock.Advance(1500ms);
  EXPECT_EQ(clock.Now(), start + 1500ms);
}

TEST(LocalClockTest, AdvanceOnRealTimeShiftsUntilUseRealTime) {
  LocalClock clock;
  const TimePoint before = std::chrono::system_clock::now();
  clock.Advance(std::chrono::hours(24 * 365));
  EXPECT_GE(clock.Now(), before + std::chrono::hours(24 * 365));
  clock.UseRealTime();
  // The bound is a day short of the shift, so a slow run still passes while a shift left in place
  // fails.
  EXPECT_LT(clock.Now(), before + std::chrono::hours(24 * 364));
}

TEST(LocalClockTest, UseRealTimeUnfreezes) {
  LocalClock clock;
  clock.Set(TimePoint(0s));
  clock.UseRealTime();
  EXPECT_GT(clock.Now(), TimePoint(1'600'000'000s));
}

// Independent of the machine's time zone: the local fields must map back to the same instant.
TEST(LocalClockTest, NowLocalRoundTripsThroughProcessTimeZone) {
  LocalClock clock;
  // The last instant lies before the epoch, at -86,399,995 ms. Rounding towards zero would split
  // it into second -86,399 and millisecond -995, so it must be rounded down to second -86,400 and
  // millisecond 5.
  const std::vector<TimePoint> times = {TimePoint(1'700'000'000s) + 123ms, TimePoint(1'686'830'400s) + 999ms,
                                        TimePoint(-86'400s) + 5ms};
  for (const TimePoint time : times) {
    clock.Set(time);
    const LocalDateTime local = clock.NowLocal();
    const TimePoint back = armod::testing::LocalTime(local.year, local.month, local.day, local.hour,
                                                     local.minute, local.second) +
                           std::chrono::milliseconds(local.millisecond);
    EXPECT_EQ(back, time);
    EXPECT_GE(local.millisecond, 0);
  }
}

TEST(LocalClockTest, FormatsTokens) {
  const LocalDateTime time{2024, 3, 7, 9, 5, 4, 42};
  // Letters outside a known token are copied as they are. Case matters: in "MMmm" the month gives
  // 03 and the minute 05. In "ffff" the first three letters become 042 and the fourth stays.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"yyyy-MM-dd HH:mm:ss.fff", "2024-03-07 09:05:04.042"},
      {"yyyyMMdd_HHmmss", "20240307_090504"},
      {"[dd/MM] y M d", "[07/03] y M d"},
      {"MMmm", "0305"},
      {"ffff", "042f"},
      {"", ""},
  };
  for (const auto& [pattern, expected] : cases) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(LocalClock::Format(time, pattern), expected);
  }
  // A year below 1000 is filled up to four digits.
  EXPECT_EQ(LocalClock::Format({987, 12, 31, 23, 59, 59, 999}, "yyyy HH fff"), "0987 23 999");
}

// Fractions of a second must survive: 123456 microseconds are 1234560 ticks, the last digits of
// the second expected count.
TEST(LocalClockTest, LocalTicksCountHundredNanosecondsSinceYearOneOnTheLocalClock) {
  const auto local = armod::testing::LocalTime;
  struct Case {
    LocalClock::TimePoint time;
    std::int64_t ticks;
  };
  const Case cases[] = {
      {local(2000, 1, 1, 0, 0, 0), 630822816000000000},
      {local(2000, 1, 1, 0, 0, 0) + std::chrono::microseconds(123456), 630822816001234560},
      {local(2019, 8, 13, 13, 20, 0), 637012992000000000},
      {local(2024, 2, 29, 23, 59, 59), 638448479990000000},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalClock::LocalTicks(c.time), c.ticks);
}

}  // namespace
}  // namespace engine
