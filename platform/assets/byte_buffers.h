#pragma once
// Large byte buffers kept for reuse. A whole file read into a buffer the C library has just mapped costs a
// page fault and a zeroed page every 4 KB, often more than the copy from the page cache itself; the C
// library hands large blocks back to the system when they are freed. A buffer taken here goes back to its
// pool when its last user lets go, so a file read after another one goes into memory that is mapped already.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace assets {

class ByteBufferPool {
 public:
  // Buffers below `smallest` bytes are never kept (the C library reuses them well); at most `maxBuffers`
  // buffers and `maxBytes` bytes wait in the pool at once.
  ByteBufferPool(std::size_t smallest, std::size_t maxBuffers, std::size_t maxBytes);
  ByteBufferPool(const ByteBufferPool&) = delete;
  ByteBufferPool& operator=(const ByteBufferPool&) = delete;
  // Frees what waits; buffers still in use are freed when their last user lets go.
  ~ByteBufferPool();

  // A buffer of at least `size` bytes, not zeroed: a waiting one that is not much larger, else a new one.
  // Its copies may go on any thread, also after the pool is gone.
  std::shared_ptr<std::uint8_t[]> Take(std::size_t size);

  // Frees every waiting buffer.
  void Clear();
  // The bytes of the buffers that wait.
  std::size_t WaitingBytes() const;

 private:
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
  };
  struct Shared {
    std::size_t smallest = 0;
    std::size_t maxBuffers = 0;
    std::size_t maxBytes = 0;
    mutable std::mutex mutex;
    std::vector<Buffer> waiting;
    std::size_t waitingBytes = 0;

    void Give(Buffer buffer);
  };

  std::shared_ptr<Shared> shared_;
};

}  // namespace assets
