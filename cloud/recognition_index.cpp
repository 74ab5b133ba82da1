/*
 * Keeps the picture database, the targets by number and the numbers by ID in step under one shared
 * mutex. Changes decode their pictures first and hold the lock exclusively only to swap entries,
 * while searches share it. Reload and Follow also hold a second mutex, taken before the first, so
 * one follower at a time moves the sequence.
 */
#include "cloud/recognition_index.h"

#include <mutex>

#include "cloud/pictures.h"
#include "platform/vision/features.h"
#include "platform/vision/picture.h"

namespace cloud {

namespace {
constexpr int kFrameFeatures = 1000;
}

bool RecognitionIndex::Put(const TargetRecord& record) {
  // Decoding comes before the old entry is dropped, so a record that fails leaves the index as it
  // was.
  std::shared_ptr<const vision::Picture> picture;
  try {
    picture = vision::MakePicture(DecodeGrey(record.picture), vision::DecodeFeatures(record.features));
  } catch (const std::exception&) {
    return false;
  }
  std::unique_lock lock(mutex_);
  // A replaced target gets a fresh number: if its ID had 3 and the next is 8, 3 is removed and the
  // ID becomes 8.
  RemoveLocked(record.summary.id);
  const int number = nextNumber_++;
  numbers_[record.summary.id] = number;
  targets_[number] = {record.summary.id, record.summary.name, record.summary.width};
  database_.Add(number, std::move(picture));
  SettleLocked();
  return true;
}

void RecognitionIndex::Remove(const std::string& id) {
  std::unique_lock lock(mutex_);
  RemoveLocked(id);
  SettleLocked();
}

void RecognitionIndex::RemoveLocked(const std::string& id) {
  const auto found = numbers_.find(id);
  if (found == numbers_.end()) return;
  database_.Remove(found->second);
  targets_.erase(found->second);
  numbers_.erase(found);
}

// The caller holds the lock exclusively, since this call builds tables inside the database.
void RecognitionIndex::SettleLocked() {
  // A search with no descriptors builds the index's tables and finds nothing.
  database_.Candidates(cv::Mat(), 0, 0);
}

void RecognitionIndex::Reload(Storage& storage) {
  std::lock_guard follow(followMutex_);
  // The change log is read first: a change made while the targets are read is applied again after.
  const std::int64_t sequence = storage.LastChange();
  // Gathered without mutex_, so searches go on with the old index, which also stays whole if the
  // storage throws.
  std::vector<TargetRecord> records;
  std::vector<std::shared_ptr<const vision::Picture>> pictures;
  storage.ForEachTarget([&](const TargetRecord& record) {
    try {
      pictures.push_back(
          vision::MakePicture(DecodeGrey(record.picture), vision::DecodeFeatures(record.features)));
    } catch (const std::exception&) {
      return;
    }
    // Reached only when the picture decoded, so both lists match by position.
    records.push_back({record.summary, {}, {}});
  });
  std::unique_lock lock(mutex_);
  for (const auto& [id, number] : numbers_) database_.Remove(number);
  numbers_.clear();
  targets_.clear();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TargetSummary& summary = records[i].summary;
    const int number = nextNumber_++;
    numbers_[summary.id] = number;
    targets_[number] = {summary.id, summary.name, summary.width};
    database_.Add(number, std::move(pictures[i]));
  }
  sequence_ = sequence;
  SettleLocked();
}

std::int64_t RecognitionIndex::Sequence() const {
  std::shared_lock lock(mutex_);
  return sequence_;
}

void RecognitionIndex::Follow(Storage& storage, bool resync) {
  // Reload takes followMutex_ itself, so this returns before the lock below.
  if (resync) return Reload(storage);
  std::lock_guard follow(followMutex_);
  const std::vector<TargetChange> changes = storage.ChangesSince(Sequence());
  for (const TargetChange& change : changes) {
    bool known = false;
    {
      std::shared_lock lock(mutex_);
      known = numbers_.count(change.id) > 0;
    }
    // A target this process added itself is in the index already; IDs are never used twice.
    if (change.added && known) {
      std::unique_lock lock(mutex_);
      sequence_ = change.sequence;
      continue;
    }
    // An added target may be gone by now: with changes 8 (added) and 9 (removed), change 8 loads
    // nothing and removes, and 9 finds nothing left to do.
    std::optional<TargetRecord> record;
    if (change.added) record = storage.LoadTarget(change.id);
    if (record) {
      Put(*record);
    } else {
      Remove(change.id);
    }
    std::unique_lock lock(mutex_);
    // Moved on after each change, so when a later load throws, the next call resumes there.
    sequence_ = change.sequence;
  }
}

std::optional<RecognizedTarget> RecognitionIndex::Recognize(const cv::Mat& grey) const {
  const vision::Features features = vision::ExtractFrameFeatures(grey, kFrameFeatures);
  std::shared_lock lock(mutex_);
  if (database_.Size() == 0) return std::nullopt;
  const std::vector<vision::Detection> found = detector_.Detect(database_, grey, features, 1);
  if (found.empty()) return std::nullopt;
  const auto target = targets_.find(found.front().id);
  if (target == targets_.end()) return std::nullopt;
  return target->second;
}

std::size_t RecognitionIndex::Size() const {
  std::shared_lock lock(mutex_);
  return targets_.size();
}

}  // namespace cloud
