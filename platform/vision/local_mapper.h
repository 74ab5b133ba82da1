#pragma once
// The mapping half of motion tracking, on a thread of its own: for each new keyframe it places new points
// from matches with the keyframes that see the most of the same points, culls recent points seen too
// rarely, and adjusts the recent keyframes and their points together (local bundle adjustment).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include "platform/vision/odometry_map.h"

namespace vision {

class LocalMapper {
 public:
  explicit LocalMapper(OdometryMap& map);
  ~LocalMapper();
  LocalMapper(const LocalMapper&) = delete;
  LocalMapper& operator=(const LocalMapper&) = delete;

  // Queues a keyframe already in the map.
  void Add(std::int64_t keyframe);
  // Whether it has no keyframe waiting or in hand.
  bool Idle() const;
  // Returns once every keyframe queued so far is handled.
  void Drain();
  // Drops the queued keyframes and waits for the one in hand.
  void Cancel();
  // Keyframes handled so far.
  int Handled() const;

  // The work on one keyframe, as the thread does it; public so the thread's steps can be called directly.
  void Process(std::int64_t keyframe);

 private:
  void Run();
  void PlaceNewPoints(std::int64_t keyframe);
  void CullPoints(std::int64_t keyframe);
  void AdjustLocally(std::int64_t keyframe);
  void UpdatePlanes(std::int64_t keyframe);

  OdometryMap& map_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::int64_t> queue_;
  bool busy_ = false;
  bool stop_ = false;
  int handled_ = 0;
  std::mt19937 random_{1};
  std::thread thread_;
};

}  // namespace vision
