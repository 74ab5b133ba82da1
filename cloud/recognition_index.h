#pragma once
// The stored targets as the recognizer searches them: every target's picture and features in one
// picture index in memory, searched by the vision library's detector. Many requests search at once; a
// target added or removed is searched (or not) by the next request.

#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <optional>
#include <shared_mutex>
#include <string>

#include "cloud/storage.h"
#include "platform/vision/detector.h"
#include "platform/vision/picture_database.h"

namespace cloud {

struct RecognizedTarget {
  std::string id;
  std::string name;
  double width = 0;
};

class RecognitionIndex {
 public:
  // Adds or replaces a stored target; a record whose picture or features do not decode is skipped (false).
  bool Put(const TargetRecord& record);
  void Remove(const std::string& id);
  // Empties the index and puts every stored target into it.
  void Reload(Storage& storage);
  // The change of the storage the index has seen last; changes after it are still to be applied.
  std::int64_t Sequence() const;
  // Applies the storage's changes after Sequence() (all of them again when `resync`).
  void Follow(Storage& storage, bool resync = false);

  // The target best seen in a grey camera frame, if any.
  std::optional<RecognizedTarget> Recognize(const cv::Mat& grey) const;
  std::size_t Size() const;

 private:
  void RemoveLocked(const std::string& id);
  // Lays the index out now, so searches only read it.
  void SettleLocked();

  mutable std::shared_mutex mutex_;
  // Following the storage is one reader at a time, apart from the searches.
  std::mutex followMutex_;
  vision::PictureDatabase database_;
  vision::Detector detector_;
  std::map<int, RecognizedTarget> targets_;
  std::map<std::string, int> numbers_;
  int nextNumber_ = 1;
  std::int64_t sequence_ = 0;
};

}  // namespace cloud
