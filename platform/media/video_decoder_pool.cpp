/*
 * Rations decoding among video players: up to kMaxDecoding hold a place, and the others queue in
 * the order they first asked.
 */
#include "platform/media/video_decoder_pool.h"

#include <algorithm>

namespace media {

bool VideoDecoderPool::Acquire(const VideoPlayer& player) {
  if (std::find(holders_.begin(), holders_.end(), &player) != holders_.end()) return true;
  const auto inLine = std::find(waiting_.begin(), waiting_.end(), &player);
  // A free place goes only to the head of the line, which takes it by calling Acquire again.
  const bool first = waiting_.empty() || waiting_.front() == &player;
  if (holders_.size() < kMaxDecoding && first) {
    if (inLine != waiting_.end()) waiting_.erase(inLine);
    holders_.push_back(&player);
    return true;
  }
  if (inLine == waiting_.end()) waiting_.push_back(&player);
  return false;
}

void VideoDecoderPool::Release(const VideoPlayer& player) {
  std::erase(holders_, &player);
  std::erase(waiting_, &player);
}

}  // namespace media
