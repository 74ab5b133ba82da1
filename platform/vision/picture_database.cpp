#include "platform/vision/picture_database.h"

#include <algorithm>
#include <unordered_map>

namespace vision {

namespace {
// A frame descriptor votes only for a picture descriptor this close (of 256 bits).
constexpr int kVoteDistance = 64;
}  // namespace

PictureDatabase::PictureDatabase() = default;
PictureDatabase::~PictureDatabase() = default;

void PictureDatabase::Add(int id, std::shared_ptr<const Picture> picture) {
  pictures_[id] = std::move(picture);
  dirty_ = true;
}

void PictureDatabase::Remove(int id) {
  if (pictures_.erase(id)) dirty_ = true;
}

const Picture* PictureDatabase::Find(int id) const {
  auto it = pictures_.find(id);
  return it == pictures_.end() ? nullptr : it->second.get();
}

void PictureDatabase::Rebuild() const {
  dirty_ = false;
  index_.reset();
  owners_.clear();
  std::vector<cv::Mat> parts;
  for (const auto& [id, picture] : pictures_) {
    if (picture->features.descriptors.empty()) continue;
    parts.push_back(picture->features.descriptors);
    owners_.insert(owners_.end(), static_cast<std::size_t>(picture->features.descriptors.rows), id);
  }
  if (parts.empty()) {
    all_.release();
    return;
  }
  cv::vconcat(parts, all_);
  // Locality-sensitive hashing of the binary descriptors: a lookup touches a few buckets, not every picture.
  index_ = std::make_unique<cv::flann::Index>(all_, cv::flann::LshIndexParams(8, 18, 1),
                                              cvflann::FLANN_DIST_HAMMING);
}

std::vector<Candidate> PictureDatabase::Candidates(const cv::Mat& descriptors, int count, int minVotes,
                                                   const std::set<int>& skip) const {
  if (dirty_) Rebuild();
  std::vector<Candidate> ranked;
  if (!index_ || descriptors.empty()) return ranked;
  cv::Mat indices;
  cv::Mat distances;
  index_->knnSearch(descriptors, indices, distances, 2, cv::flann::SearchParams(32));
  std::unordered_map<int, int> votes;
  for (int r = 0; r < indices.rows; ++r) {
    const int best = indices.at<int>(r, 0);
    if (best < 0 || best >= static_cast<int>(owners_.size())) continue;
    const int d0 =
        distances.type() == CV_32S ? distances.at<int>(r, 0) : static_cast<int>(distances.at<float>(r, 0));
    if (d0 > kVoteDistance) continue;
    const int second = indices.at<int>(r, 1);
    if (second >= 0 && second < static_cast<int>(owners_.size()) && owners_[second] != owners_[best]) {
      // Nearly as close to another picture: this descriptor tells the two apart poorly.
      const int d1 =
          distances.type() == CV_32S ? distances.at<int>(r, 1) : static_cast<int>(distances.at<float>(r, 1));
      if (d0 * 10 > d1 * 9) continue;
    }
    ++votes[owners_[best]];
  }
  for (const auto& [id, n] : votes) {
    if (n >= minVotes && !skip.count(id)) ranked.push_back({id, n});
  }
  std::sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
    return a.votes != b.votes ? a.votes > b.votes : a.id < b.id;
  });
  if (static_cast<int>(ranked.size()) > count) ranked.resize(static_cast<std::size_t>(count));
  return ranked;
}

}  // namespace vision
