#pragma once
// The pictures a tracker can recognise. A camera frame's descriptors vote, through one index over the
// descriptors of all pictures, for the pictures they resemble, so only the best few need checking.

#include <map>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>
#include <set>
#include <vector>

#include "platform/vision/picture.h"

namespace vision {

struct Candidate {
  int id = 0;
  int votes = 0;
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
  void Rebuild() const;

  std::map<int, std::shared_ptr<const Picture>> pictures_;
  // The index is rebuilt on the first query after a change.
  mutable bool dirty_ = true;
  mutable cv::Mat all_;
  mutable std::vector<int> owners_;
  mutable std::unique_ptr<cv::flann::Index> index_;
};

}  // namespace vision
