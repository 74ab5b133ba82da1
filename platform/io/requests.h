#pragma once
// The request facility of one engine: fetches run on a few I/O threads, so archives read ahead arrive side
// by side, and complete on the main thread at the start of a later frame, in the order they finish. Reach it
// with `engine.Service<io::Requests>()`.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine_service.h"
#include "platform/io/request.h"

namespace engine {
class Engine;
}

namespace io {

class Requests : public engine::EngineService {
 public:
  // Downloads larger than this are refused, so a hostile server cannot fill the memory.
  static constexpr std::size_t kMaxDownloadBytes = std::size_t{1} << 30;
  static constexpr long kConnectTimeoutSeconds = 20;
  static constexpr long kTransferTimeoutSeconds = 300;
  // Reading and preparing an archive takes one of them a while; more let the next ones come meanwhile.
  static constexpr std::size_t kReaders = 3;

  explicit Requests(engine::Engine& engine);
  ~Requests() override;

  // Sets up libcurl and its TLS library for the rest of the process, which the first engine to fetch
  // would otherwise do on a frame. Call on the main thread before any engine fetches; later calls do
  // nothing.
  static void PrepareProcess();

  // Fetches the location as bytes (and so as text).
  std::shared_ptr<Request> Get(std::string url);
  // Fetches on the calling thread and returns when done, for reads that must finish before going on.
  std::shared_ptr<Request> GetBlocking(std::string url);

  // Reads a location's bytes; throws RequestFailure. Safe from any thread.
  struct Fetched {
    std::vector<std::uint8_t> bytes;
    long responseCode = 0;
  };
  struct RequestFailure {
    RequestError error;
    std::string text;
  };
  Fetched Fetch(const std::string& url) const;

  // How a fetch ended on its I/O thread.
  struct Outcome {
    Fetched fetched;
    RequestError error = RequestError::None;
    std::string text;
    // Runs on the main thread while the request is still wanted, before it reads as done: makes the
    // request's result of the outcome, or sets its error and returns none. None for a plain fetch.
    std::function<engine::Object*(Outcome&)> complete;
  };
  // Fetch without throwing: a failure is the outcome's error. Safe from any thread.
  Outcome Attempt(const std::string& url) const;
  // A fetch whose work of its own (reading the bytes and making something of them, as an archive) runs on
  // an I/O thread: `work` is given the location there and returns the outcome.
  std::shared_ptr<Request> GetWith(std::string url, std::function<Outcome(const std::string& url)> work);

  void OnShutdown() override;
  // Until no fetch is queued or running; finished fetches have posted their completion to the main thread.
  engine::IdleWait WaitIdle(std::chrono::steady_clock::time_point deadline) override;

 private:
  void Enqueue(std::function<void()> job);
  void Run();

  engine::Engine& engine_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::atomic<bool> cancel_{false};
  std::vector<std::thread> readers_;
};

// The local path a "file://" URL names, with %XX escapes decoded; a string without the scheme is a path.
std::string FileUrlToPath(std::string_view url);

}  // namespace io
