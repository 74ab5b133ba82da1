// Buffers go back to their pool when their last user lets go, on any thread, and are handed out again only
// to a request they fit without keeping much more; the pool's limits hold, and a buffer outlives its pool.

#include "platform/assets/byte_buffers.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr std::size_t kKiB = 1024;

TEST(ByteBufferPoolTest, ABufferLetGoIsHandedOutAgainToARequestItFits) {
  assets::ByteBufferPool pool(256 * kKiB, 2, 16 * 1024 * kKiB);
  std::uint8_t* first = nullptr;
  {
    auto buffer = pool.Take(1000 * kKiB);
    first = buffer.get();
    auto copy = buffer;
    buffer.reset();
    EXPECT_EQ(pool.WaitingBytes(), 0u) << "a copy still uses it";
  }
  EXPECT_GE(pool.WaitingBytes(), 1000 * kKiB);
  struct Case {
    const char* name;
    std::size_t size;
    bool reused;
  };
  for (const Case& c : {Case{"a little smaller", 900 * kKiB, true}, Case{"the same", 1000 * kKiB, true},
                        Case{"much smaller", 500 * kKiB, false}, Case{"larger", 1200 * kKiB, false}}) {
    auto buffer = pool.Take(c.size);
    EXPECT_EQ(buffer.get() == first, c.reused) << c.name;
    buffer[c.size - 1] = 1;  // the whole size is there to write
  }
  pool.Clear();
  EXPECT_EQ(pool.WaitingBytes(), 0u);
}

TEST(ByteBufferPoolTest, SmallBuffersAreNeverKeptAndTheLimitsHold) {
  assets::ByteBufferPool pool(256 * kKiB, 2, 3 * 1024 * kKiB);
  pool.Take(100 * kKiB).reset();
  EXPECT_EQ(pool.WaitingBytes(), 0u) << "below the smallest kept";
  pool.Take(4 * 1024 * kKiB).reset();
  EXPECT_EQ(pool.WaitingBytes(), 0u) << "over the bytes the pool keeps";
  {
    auto a = pool.Take(1024 * kKiB), b = pool.Take(1024 * kKiB), c = pool.Take(1024 * kKiB);
    std::uint8_t* newest = c.get();
    a.reset();
    b.reset();
    c.reset();
    EXPECT_LE(pool.WaitingBytes(), 3 * 1024 * kKiB);
    EXPECT_EQ(pool.Take(1024 * kKiB).get(), newest) << "the oldest made room for the newest";
  }
  EXPECT_EQ(pool.WaitingBytes(), 2u * 1024 * kKiB) << "two buffers at most";
}

TEST(ByteBufferPoolTest, ABufferMayGoOnAnotherThreadAndAfterItsPool) {
  std::shared_ptr<std::uint8_t[]> kept;
  {
    assets::ByteBufferPool pool(256 * kKiB, 2, 16 * 1024 * kKiB);
    auto buffer = pool.Take(512 * kKiB);
    std::uint8_t* data = buffer.get();
    std::thread([moved = std::move(buffer)]() mutable { moved.reset(); }).join();
    EXPECT_GE(pool.WaitingBytes(), 512 * kKiB);
    EXPECT_EQ(pool.Take(512 * kKiB).get(), data);
    kept = pool.Take(512 * kKiB);
  }
  kept[0] = 1;
  kept.reset();  // freed, with no pool to go back to
}

}  // namespace
