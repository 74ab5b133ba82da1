#pragma once
// The pictures a tracker can recognise. A camera frame's descriptors vote, through one index over the
// descriptors of all pictures, for the pictures they resemble, so only the best few need checking.

#include <cstdint>
#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <set>
#include <unordered_map>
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

  // Pictures ranked by the votes of `descriptors`, best first: at most `count`, each with at least
  // `minVotes`, none of `skip`.
  std::vector<Candidate> Candidates(const cv::Mat& descriptors, int count, int minVotes,
                                    const std::set<int>& skip = {}) const;

 private:
  struct Entry {
    int picture;
    int row;  // of the picture's descriptors
    const std::uint8_t* descriptor;
  };
  void Rebuild() const;
  // Puts one picture's descriptors into the tables.
  void Index(int id, const Picture& picture) const;
  std::uint32_t Key(int table, const std::uint8_t* descriptor) const;

  std::map<int, std::shared_ptr<const Picture>> pictures_;
  // Locality-sensitive hashing: each table keys a descriptor by a few of its bits, so a lookup touches a
  // handful of buckets, not every picture. The key bits are chosen from the descriptors there are when the
  // tables are built; a new picture joins the tables as it is, until the descriptors have doubled since
  // then or a picture goes, when the first query after builds them afresh. So adding pictures one at a
  // time costs in all about twice what building once for all of them does.
  mutable bool dirty_ = true;
  mutable std::size_t keyedDescriptors_ = 0;
  std::size_t descriptors_ = 0;
  mutable std::vector<std::vector<int>> bits_;
  mutable std::vector<std::unordered_map<std::uint32_t, std::vector<Entry>>> tables_;
};

}  // namespace vision
