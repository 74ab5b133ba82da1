/*
 * Runs one VideoDecoder on a worker thread that feeds a bounded queue. Run opens the file, then
 * fills ready_ up to framesAhead_, while TakeDue empties it and hands used buffers back through
 * spare_. mutex_ guards the state both sides share, and changed_ carries wake-ups in both
 * directions, hence notify_all. Decoding happens outside the lock, so a slow frame does not hold
 * up the caller. An error ends the thread, and error_ stays set.
 */
#include "platform/media/video_decode_thread.h"

#include <utility>

namespace media {

// At least one frame ahead: with 0, the wait in Run would never let a frame be decoded.
VideoDecodeThread::VideoDecodeThread(std::string path, std::size_t framesAhead, double from)
    : path_(std::move(path)), framesAhead_(framesAhead < 1 ? 1 : framesAhead), from_(from) {
  thread_ = std::thread([this] { Run(); });
}

VideoDecodeThread::~VideoDecodeThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void VideoDecodeThread::Fail(const std::string& message) {
  std::lock_guard lock(mutex_);
  error_ = message;
  busy_ = false;
  changed_.notify_all();
}

void VideoDecodeThread::Run() {
  std::optional<VideoDecoder> decoder;
  double frameSeconds = 0;
  try {
    decoder.emplace(path_);
    Info info{decoder->Width(), decoder->Height(), decoder->FrameRate(), decoder->Duration(),
              decoder->FrameCountHint()};
    frameSeconds = info.frameRate > 0 ? 1.0 / info.frameRate : 0.0;
    std::lock_guard lock(mutex_);
    info_ = info;
  } catch (const std::exception& e) {
    Fail(e.what());
    return;
  }
  for (;;) {
    DecodedFrame frame;
    bool rewind = false;
    {
      std::unique_lock lock(mutex_);
      // Cleared only here and in Fail, so WaitUntilIdle does not return while the file is being
      // opened or a frame decoded.
      busy_ = false;
      changed_.notify_all();
      changed_.wait(lock, [&] { return stop_ || rewind_ || (!ended_ && ready_.size() < framesAhead_); });
      if (stop_) return;
      busy_ = true;
      if (rewind_) {
        rewind_ = false;
        ended_ = false;
        rewind = true;
        from_ = 0;
        for (auto& waiting : ready_) spare_.push_back(std::move(waiting));
        ready_.clear();
      } else if (!spare_.empty()) {
        frame = std::move(spare_.front());
        spare_.pop_front();
      }
    }
    bool more = false;
    try {
      if (rewind) {
        decoder->Rewind();
        continue;
      }
      more = decoder->ReadFrame(frame);
    } catch (const std::exception& e) {
      Fail(e.what());
      return;
    }
    std::lock_guard lock(mutex_);
    if (rewind_) continue;  // a frame of the pass before the rewind
    // At 25 frames a second and from_ 0.5, the frame at 0.44 ends at 0.48 and is dropped; the one
    // at 0.48 ends at 0.52 and is kept.
    if (more && from_ > 0 && frame.seconds + frameSeconds <= from_) {
      spare_.push_back(std::move(frame));  // over before the time it picks up at
      continue;
    }
    if (more) {
      ready_.push_back(std::move(frame));
    } else {
      ended_ = true;
    }
  }
}

std::optional<VideoDecodeThread::Info> VideoDecodeThread::GetInfo() const {
  std::lock_guard lock(mutex_);
  return info_;
}

std::optional<std::string> VideoDecodeThread::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

bool VideoDecodeThread::TakeDue(double seconds, DecodedFrame& frame) {
  bool taken = false;
  {
    std::lock_guard lock(mutex_);
    // With frames at 0, 0.04 and 0.08 waiting and seconds at 0.05, the caller gets 0.04; its old
    // picture and frame 0 go to spare_.
    while (!ready_.empty() && ready_.front().seconds <= seconds) {
      if (taken || frame.image.width > 0) spare_.push_back(std::move(frame));
      frame = std::move(ready_.front());
      ready_.pop_front();
      taken = true;
    }
  }
  if (taken) changed_.notify_all();
  return taken;
}

std::optional<double> VideoDecodeThread::NextFrameTime() const {
  std::lock_guard lock(mutex_);
  if (ready_.empty()) return std::nullopt;
  return ready_.front().seconds;
}

bool VideoDecodeThread::Finished() const {
  std::lock_guard lock(mutex_);
  return ended_ && ready_.empty() && !rewind_;
}

void VideoDecodeThread::Rewind() {
  {
    std::lock_guard lock(mutex_);
    rewind_ = true;
    busy_ = true;
  }
  changed_.notify_all();
}

void VideoDecodeThread::WaitUntilIdle() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    // A failed thread neither fills the queue nor reaches the end, so an error has to end the wait
    // by itself.
    return error_.has_value() || (!busy_ && !rewind_ && (ended_ || ready_.size() >= framesAhead_));
  });
}

}  // namespace media
