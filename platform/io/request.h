#pragma once
// A fetch of a location (a "file://" URL, a plain path, or an "http(s)://" URL) whose I/O runs off the
// main thread; a frame task waits for it with `co_await engine::WaitFor(request)`. Its results are set on
// the main thread, so reading them there needs no lock.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/ref.h"
#include "platform/engine/task.h"

namespace io {

enum class RequestError {
  None,
  Connection,  // the location could not be reached: no such file, no network, refused
  Http,        // the server answered with an error status
  Data,        // the bytes arrived but could not be used, such as an archive that does not load
};

class Request : public engine::Waitable {
 public:
  explicit Request(std::string url) : url_(std::move(url)) {}

  bool IsDone() const override { return done_; }
  const std::string& Url() const { return url_; }
  RequestError Error() const { return error_; }
  bool Succeeded() const { return done_ && error_ == RequestError::None; }
  // Empty without an error.
  const std::string& ErrorText() const { return errorText_; }
  // The HTTP status of an "http(s)://" fetch; 0 for files.
  long ResponseCode() const { return responseCode_; }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Moves the bytes out, for a caller that keeps them, such as a large file handed on; Bytes() is empty
  // after.
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

  // What a fetch with work of its own made of the bytes (an archive: assets::ArchiveStore::Fetch); none
  // for plain fetches, on failure, and once it is gone.
  engine::Object* Result() const { return result_.Get(); }

 private:
  friend class Requests;
  // The one place a request ends: its outcome is kept and it reads as done.
  void Finish(std::vector<std::uint8_t> bytes, long responseCode, RequestError error, std::string errorText) {
    bytes_ = std::move(bytes);
    responseCode_ = responseCode;
    error_ = error;
    errorText_ = std::move(errorText);
    done_ = true;
  }

  std::string url_;
  bool done_ = false;
  RequestError error_ = RequestError::None;
  std::string errorText_;
  long responseCode_ = 0;
  std::vector<std::uint8_t> bytes_;
  engine::Ref<engine::Object> result_;
};

}  // namespace io
