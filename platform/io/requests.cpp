/*
 * Turns a location into bytes on a small pool of threads and hands the outcome to the main thread.
 * Get and GetWith queue a job; a reader runs it, and the closure it posts to the engine fills in
 * the Request, if somebody still holds it. GetBlocking takes the same Attempt and Fetch path on
 * the caller's thread, without the queue. The mutex guards the queue, the running count and the
 * stop flag, while the atomic cancel flag reaches into transfers under way.
 */
#include "platform/io/requests.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <string_view>

#include "platform/engine/engine.h"

namespace io {

namespace {

// A text shorter than the prefix compares unequal, because substr clamps the count to what is
// there.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// -1 marks a character that is no hex digit; FileUrlToPath relies on it to leave malformed escapes
// as they are.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// State shared by the libcurl callbacks of one transfer. `cancel` must be set before the transfer
// starts, as Progress reads through it unchecked.
struct Download {
  std::vector<std::uint8_t> bytes;
  bool tooLarge = false;
  const std::atomic<bool>* cancel = nullptr;
};

// Lets a shutting-down engine end a slow transfer at once instead of waiting for its timeout.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Download*>(user)->cancel->load() ? 1 : 0;
}

std::size_t Receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* download = static_cast<Download*>(user);
  const std::size_t n = size * count;
  // Checked before the bytes are stored, so the buffer never grows past the limit; a download of
  // exactly the limit still passes.
  if (download->bytes.size() + n > Requests::kMaxDownloadBytes) {
    download->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  download->bytes.insert(download->bytes.end(), data, data + n);
  return n;
}

// Returns the body and status of a completed transfer, and throws RequestFailure otherwise. Blocks
// the calling thread until the transfer ends, times out or is cancelled.
Requests::Fetched FetchHttp(const std::string& url, const std::atomic<bool>& cancel) {
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw Requests::RequestFailure{RequestError::Connection, "cannot start libcurl"};
  Download download;
  download.cancel = &cancel;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // Only web locations, also after redirects: a redirect must not reach local files or other schemes.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 10L);
  // Keeps libcurl from using signals for its timeouts, which would not work with transfers on
  // several threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, Requests::kConnectTimeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, Requests::kTransferTimeoutSeconds);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Receive);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &download);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
  // Progress is called only while the progress meter is switched on.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &download);
  const CURLcode result = curl_easy_perform(curl.get());
  // Comes before the general check, since the stop made by Receive also shows up as a libcurl
  // error and would be reported as a connection failure.
  if (download.tooLarge) {
    throw Requests::RequestFailure{
        RequestError::Data,
        url + ": the download is larger than " + std::to_string(Requests::kMaxDownloadBytes) + " bytes"};
  }
  if (result != CURLE_OK) {
    throw Requests::RequestFailure{RequestError::Connection,
                                   url + ": " + (errorBuffer[0] ? errorBuffer : curl_easy_strerror(result))};
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // libcurl counts an error page as a successful transfer, so the status decides here. After
  // redirects it is that of the last response.
  if (status >= 400) {
    throw Requests::RequestFailure{RequestError::Http, url + ": HTTP status " + std::to_string(status)};
  }
  return {std::move(download.bytes), status};
}

}  // namespace

std::string FileUrlToPath(std::string_view url) {
  if (!StartsWith(url, "file://")) return std::string(url);
  std::string_view rest = url.substr(7);
  // "file://localhost/x" names the same file as "file:///x".
  if (StartsWith(rest, "localhost/")) rest.remove_prefix(9);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // Needs two hex digits after the '%': "%20" becomes 2 * 16 + 0 = 32, a space, while "%2" at
    // the end or "%zz" is copied unchanged.
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return path;
}

void Requests::PrepareProcess() {
  // Never undone: with this user counted, the engines' own set-ups and clean-ups below stay cheap.
  static const bool prepared = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)prepared;
}

// libcurl's global state is set up here, on the main thread, before the I/O threads can use it; it counts
// its users, so every engine may do so.
Requests::Requests(engine::Engine& engine) : engine_(engine) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  for (std::size_t i = 0; i < kReaders; ++i) readers_.emplace_back([this] { Run(); });
}

Requests::~Requests() {
  // The readers must be joined before libcurl's global state is released. Repeating an earlier
  // shutdown does no harm, as joined threads are skipped.
  OnShutdown();
  curl_global_cleanup();
}

void Requests::OnShutdown() {
  // Set before joining, so that a running transfer aborts and its reader can return. A file read
  // under way is waited for.
  cancel_ = true;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Fetches not begun are dropped: nobody is left to receive them.
    jobs_.clear();
  }
  wake_.notify_all();
  idle_.notify_all();
  for (std::thread& reader : readers_) {
    if (reader.joinable()) reader.join();
  }
}

engine::IdleWait Requests::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  // Stopping counts as idle too, so a waiter is not held up by a shutdown.
  auto idle = [this] { return stopping_ || (jobs_.empty() && running_ == 0); };
  if (idle()) return engine::IdleWait::AlreadyIdle;
  return idle_.wait_until(lock, deadline, idle) ? engine::IdleWait::Waited : engine::IdleWait::TimedOut;
}

void Requests::Enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // A job that comes after the stop is dropped, and its request never reads as done.
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  wake_.notify_one();
}

void Requests::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      // Counted under the same lock as the removal, so WaitIdle cannot find the queue empty while
      // a job is between the two.
      ++running_;
    }
    // Runs without the lock, so other readers can take jobs meanwhile. No exception may leave a
    // job, as it would end the process; failures travel in the Outcome.
    job();
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    idle_.notify_all();
  }
}

Requests::Fetched Requests::Fetch(const std::string& url) const {
  if (url.empty()) throw RequestFailure{RequestError::Connection, "the location is empty"};
  if (StartsWith(url, "http://") || StartsWith(url, "https://")) return FetchHttp(url, cancel_);
  if (url.find("://") != std::string::npos && !StartsWith(url, "file://")) {
    throw RequestFailure{RequestError::Connection,
                         url + ": only file, http and https locations can be fetched"};
  }
  // What remains is a file URL or a plain path, which FileUrlToPath returns unchanged, '%'
  // included.
  const std::string path = FileUrlToPath(url);
  try {
    if (!engine_.Files().FileExists(path))
      throw RequestFailure{RequestError::Connection, url + ": no such file"};
    return {engine_.Files().ReadAllBytes(path), 0};
  } catch (const engine::FileError& e) {
    throw RequestFailure{RequestError::Connection, e.what()};
  }
}

Requests::Outcome Requests::Attempt(const std::string& url) const {
  Outcome outcome;
  try {
    outcome.fetched = Fetch(url);
  } catch (const RequestFailure& failure) {
    outcome.error = failure.error;
    outcome.text = failure.text;
  } catch (const std::exception& e) {
    // Other exceptions, such as running out of memory, are reported as connection errors, with the
    // location put in front of their text.
    outcome.error = RequestError::Connection;
    outcome.text = url + ": " + e.what();
  }
  return outcome;
}

std::shared_ptr<Request> Requests::Get(std::string url) {
  return GetWith(std::move(url), [this](const std::string& url) { return Attempt(url); });
}

std::shared_ptr<Request> Requests::GetWith(std::string url, std::function<Outcome(const std::string&)> work) {
  auto request = std::make_shared<Request>(url);
  // The job holds only a weak reference, so dropping the returned pointer gives the request up.
  // The work still runs, but its outcome is discarded.
  std::weak_ptr<Request> weak = request;
  Enqueue([this, url = std::move(url), weak, work = std::move(work)] {
    // Shared, so that copies of the posted closure do not copy the downloaded bytes.
    auto outcome = std::make_shared<Outcome>(work(url));
    engine_.PostToMainThread([weak, outcome] {
      auto request = weak.lock();
      // Nobody waits for a request that was dropped, so nothing is made of its bytes.
      if (!request) return;
      // Must come before Finish, which moves the bytes away and marks the request done; `complete`
      // may still read them or change the error.
      if (outcome->complete) request->result_ = outcome->complete(*outcome);
      request->Finish(std::move(outcome->fetched.bytes), outcome->fetched.responseCode, outcome->error,
                      std::move(outcome->text));
    });
  });
  return request;
}

std::shared_ptr<Request> Requests::GetBlocking(std::string url) {
  auto request = std::make_shared<Request>(url);
  Outcome outcome = Attempt(url);
  // Finished directly on this thread, so the request is done on return without waiting for a
  // frame.
  request->Finish(std::move(outcome.fetched.bytes), outcome.fetched.responseCode, outcome.error,
                  std::move(outcome.text));
  return request;
}

}  // namespace io
