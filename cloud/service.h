#pragma once
// The HTTP/1.1 JSON service over a storage: image targets and recognition, hosted maps, health and metrics.
// Every /v1 request is signed (request_signature.h) by an app or, for target management, an admin.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "cloud/access_keys.h"
#include "cloud/metrics.h"
#include "cloud/rate_limiter.h"
#include "cloud/recognition_index.h"
#include "cloud/storage.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace cloud {

struct ServiceOptions {
  // A body declared or sent larger than this is refused (413) before it is read whole.
  std::size_t maxBodyBytes = std::size_t{8} << 20;
  // Threads that answer requests; 0 for one a processor core.
  int threads = 0;
  // Unix seconds, for the signatures' time; the system clock by default.
  std::function<std::int64_t()> unixNow;
  // Seconds on a steady clock, for the request rates; the steady clock by default.
  std::function<double()> steadyNow;
  // Where the service writes what it does (never a secret); nothing by default.
  std::function<void(const std::string&)> log;
};

class Service {
 public:
  // Loads the storage's targets into the recognition index and follows the storage's changes.
  Service(Storage& storage, AccessKeys keys, ServiceOptions options = {});
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds to an address; port 0 takes a free one. Returns the port, or throws std::runtime_error.
  int Bind(const std::string& host, int port);
  // Answers requests on threads of the service's own, after Bind (so requests sent at once wait in the
  // listening queue), until Stop or the destructor.
  void Start();
  void Stop();

  const RecognitionIndex& Index() const { return index_; }

 private:
  void Run();
  void Routes();
  // A GET or DELETE route of PREFIX{id}SUFFIX: signed (by an admin when `admin`), its ID checked first.
  void ById(const char* method, const std::string& prefix, const std::string& suffix, bool admin,
            const char* kind, std::function<void(const std::string& id, httplib::Response&)> handle);
  // The signed caller, or none when the answer (401 or 429) is already set.
  const AccessKey* Authenticate(const httplib::Request& request, httplib::Response& response, bool admin);
  // Brings the index up to the storage's changes made elsewhere.
  void CatchUp();
  void Log(const std::string& line) const;

  Storage& storage_;
  AccessKeys keys_;
  ServiceOptions options_;
  RecognitionIndex index_;
  Metrics metrics_;
  RateLimiter limiter_;
  bool followed_ = false;
  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace cloud
