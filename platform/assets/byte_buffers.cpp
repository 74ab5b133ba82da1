#include "platform/assets/byte_buffers.h"

#include <algorithm>
#include <new>
#include <utility>

namespace assets {

namespace {

// New buffers are rounded up to this, so a file that grew a little still fits a buffer it had before.
constexpr std::size_t kGrain = std::size_t{64} << 10;

}  // namespace

ByteBufferPool::ByteBufferPool(std::size_t smallest, std::size_t maxBuffers, std::size_t maxBytes)
    : shared_(std::make_shared<Shared>()) {
  shared_->smallest = smallest;
  shared_->maxBuffers = maxBuffers;
  shared_->maxBytes = maxBytes;
}

ByteBufferPool::~ByteBufferPool() = default;

std::shared_ptr<std::uint8_t[]> ByteBufferPool::Take(std::size_t size) {
  Buffer buffer;
  if (size >= shared_->smallest) {
    const std::lock_guard lock(shared_->mutex);
    // The smallest that fits, and only one at most a quarter larger, so a small file never keeps a large
    // buffer for as long as it is used; of equals the one let go last, whose bytes are likeliest in a cache.
    auto best = shared_->waiting.end();
    for (auto it = shared_->waiting.begin(); it != shared_->waiting.end(); ++it) {
      if (it->capacity >= size && it->capacity - size <= size / 4 + kGrain &&
          (best == shared_->waiting.end() || it->capacity <= best->capacity))
        best = it;
    }
    if (best != shared_->waiting.end()) {
      buffer = std::move(*best);
      shared_->waiting.erase(best);
      shared_->waitingBytes -= buffer.capacity;
    }
  }
  if (!buffer.data) {
    buffer.capacity = size >= shared_->smallest ? (size + kGrain - 1) / kGrain * kGrain : size;
    buffer.data.reset(new std::uint8_t[std::max<std::size_t>(buffer.capacity, 1)]);
  }
  std::uint8_t* data = buffer.data.release();
  const std::size_t capacity = buffer.capacity;
  std::weak_ptr<Shared> pool = shared_;
  return std::shared_ptr<std::uint8_t[]>(data, [pool = std::move(pool), capacity](std::uint8_t* bytes) {
    Buffer back{std::unique_ptr<std::uint8_t[]>(bytes), capacity};
    if (const std::shared_ptr<Shared> shared = pool.lock()) shared->Give(std::move(back));
  });
}

void ByteBufferPool::Shared::Give(Buffer buffer) {
  if (buffer.capacity < smallest || buffer.capacity > maxBytes || maxBuffers == 0) return;  // freed here
  const std::lock_guard lock(mutex);
  // The oldest make room for the newest.
  while (!waiting.empty() && (waiting.size() >= maxBuffers || waitingBytes + buffer.capacity > maxBytes)) {
    waitingBytes -= waiting.front().capacity;
    waiting.erase(waiting.begin());
  }
  try {
    waiting.push_back(std::move(buffer));
    waitingBytes += waiting.back().capacity;
  } catch (const std::bad_alloc&) {
    // No room for the list: the buffer is freed instead.
  }
}

void ByteBufferPool::Clear() {
  std::vector<Buffer> leaving;
  const std::lock_guard lock(shared_->mutex);
  leaving.swap(shared_->waiting);
  shared_->waitingBytes = 0;
}

std::size_t ByteBufferPool::WaitingBytes() const {
  const std::lock_guard lock(shared_->mutex);
  return shared_->waitingBytes;
}

}  // namespace assets
