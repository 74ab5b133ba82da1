#pragma once
// Shares video decoding out among an engine's video players: at most kMaxDecoding decode at once, each on
// a thread of its own with a few frames decoded ahead, so however many video screens a scene holds, the
// threads and the decoded frames waiting in memory stay bounded. The others wait their turn, in the order
// they asked; a player that pauses or is hidden gives its turn back.

#include <cstddef>
#include <deque>
#include <vector>

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

namespace media {

class VideoPlayer;

class VideoDecoderPool : public engine::EngineService {
 public:
  static constexpr std::size_t kMaxDecoding = 4;
  // Decoded frames each decoder keeps ahead of the one shown; with kMaxDecoding, the budget of decoded
  // frames of the whole engine.
  static constexpr std::size_t kFramesAhead = 3;

  explicit VideoDecoderPool(engine::Engine&) {}

  // True when `player` may decode now: it already holds a turn, or one is free and no player asked
  // before it. Otherwise it is kept in line (once) and asks again later.
  bool Acquire(const VideoPlayer& player);
  // Gives the player's turn back, or takes it out of line.
  void Release(const VideoPlayer& player);

  std::size_t Decoding() const { return holders_.size(); }
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  std::vector<const VideoPlayer*> holders_;
  std::deque<const VideoPlayer*> waiting_;
};

}  // namespace media
