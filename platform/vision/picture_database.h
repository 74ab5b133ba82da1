#pragma once
// The pictures a tracker can recognise. A camera frame's descriptors vote, through one index over the
// descriptors of all pictures, for the pictures they resemble, so only the best few need checking.

#include <cstdint>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <set>
#include <utility>
#include <vector>

#include "platform/vision/picture.h"

namespace vision {

struct Candidate {
  int id = 0;
  int votes = 0;
  // What each vote matched: a row of the frame's descriptors and a keypoint of the picture.
  std::vector<std::pair<int, int>> matches;
};

class PictureDatabase {
 public:
  PictureDatabase();
  ~PictureDatabase();
  PictureDatabase(const PictureDatabase&) = delete;
  PictureDatabase& operator=(const PictureDatabase&) = delete;

  // Adds or replaces the picture of `id`.
  void Add(int id, std::shared_ptr<const Picture> picture);
  void Remove(int id);
  const Picture* Find(int id) const;
  std::size_t Size() const { return pictures_.size(); }
  const std::map<int, std::shared_ptr<const Picture>>& Pictures() const { return pictures_; }

  // Pictures ranked by the votes of `descriptors`, best first: at most `count`, each with at least
  // `minVotes`, none of `skip`.
  std::vector<Candidate> Candidates(const cv::Mat& descriptors, int count, int minVotes,
                                    const std::set<int>& skip = {}) const;

 private:
  // An indexed descriptor: where its bytes are, and the picture and row they belong to.
  struct Indexed {
    const std::uint8_t* descriptor;
    int picture;
    int row;
  };
  // One table's buckets, laid out flat: an open-addressed slot a key (directly indexed by the key once
  // there are about as many keys as a key can take), and the descriptor numbers of all buckets in one
  // array, bucket after bucket, each in the order the descriptors were indexed.
  struct Slot {
    std::uint32_t key : 24 = 0;
    // 0: an empty slot; above kMaxBucket (where counting stops): a full bucket, which keeps no entries.
    std::uint32_t count : 8 = 0;
    std::uint32_t begin = 0;
  };
  struct Table {
    std::vector<Slot> slots;
    std::uint32_t shift = 0;  // of the key's hash to a slot; 0 when directly indexed
    std::vector<std::uint32_t> entries;
    // The slot a key's probe starts at, and the key's slot (null when no descriptor has the key).
    std::size_t Home(std::uint32_t key) const;
    const Slot* Find(std::uint32_t key) const;
  };
  // The tables over a run of indexed descriptors, those numbered from `first` to before `last`.
  struct Run {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::vector<Table> tables;
  };
  void Rebuild() const;
  // Puts one picture's descriptors into the index (laid out in the tables at the next query).
  void Index(int id, const Picture& picture) const;
  // Lays out the descriptors indexed since the last query as a run of their own, merging runs so each
  // is less than half the one before: a descriptor is laid out again only a few times however the
  // pictures come, and a lookup visits a few runs.
  void LayOut() const;
  void LayOut(Run& run) const;
  std::uint32_t Key(int table, const std::uint8_t* descriptor) const;

  std::map<int, std::shared_ptr<const Picture>> pictures_;
  // Locality-sensitive hashing: each table keys a descriptor by a few of its bits, so a lookup touches a
  // handful of buckets, not every picture. The key bits are chosen from the descriptors there are when the
  // tables are built; a new picture joins the tables as it is, until the descriptors have doubled since
  // then or a picture goes, when the first query after builds them afresh. So adding pictures one at a
  // time costs in all a small multiple of what building once for all of them does.
  mutable bool dirty_ = true;
  mutable std::size_t keyedDescriptors_ = 0;
  std::size_t descriptors_ = 0;
  mutable std::vector<std::vector<int>> bits_;
  mutable std::vector<Indexed> indexed_;
  mutable std::vector<Run> runs_;
};

}  // namespace vision
