#include "platform/vision/picture_database.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/core/hal/hal.hpp>

namespace vision {

namespace {
// A frame descriptor votes only for a picture descriptor this close (of 256 bits).
constexpr int kVoteDistance = 64;
constexpr int kTables = 8;
constexpr int kKeyBits = 17;
// Descriptors of a picture in the index, at most, taken evenly over all its scales; verification uses all.
constexpr int kIndexedPerPicture = 100000;
// A bucket holding more descriptors than this says little about which picture a descriptor is from (its
// key is one that very many features share); it is left out, which also bounds a lookup's cost.
constexpr std::size_t kMaxBucket = 32;
constexpr int kBits = Features::kDescriptorBytes * 8;

bool Bit(const std::uint8_t* d, int bit) {
  return (d[bit >> 3] >> (bit & 7)) & 1;
}
}  // namespace

PictureDatabase::PictureDatabase() = default;
PictureDatabase::~PictureDatabase() = default;

void PictureDatabase::Add(int id, std::shared_ptr<const Picture> picture) {
  // A replaced picture's descriptors would stay in the tables: it is removed first.
  Remove(id);
  descriptors_ += static_cast<std::size_t>(picture->features.descriptors.rows);
  const Picture& added = *(pictures_[id] = std::move(picture));
  if (!dirty_ && descriptors_ <= 2 * keyedDescriptors_) {
    Index(id, added);
  } else {
    dirty_ = true;
  }
}

void PictureDatabase::Remove(int id) {
  auto it = pictures_.find(id);
  if (it == pictures_.end()) return;
  descriptors_ -= static_cast<std::size_t>(it->second->features.descriptors.rows);
  pictures_.erase(it);
  dirty_ = true;
}

const Picture* PictureDatabase::Find(int id) const {
  auto it = pictures_.find(id);
  return it == pictures_.end() ? nullptr : it->second.get();
}

std::uint32_t PictureDatabase::Key(int table, const std::uint8_t* d) const {
  std::uint32_t key = 0;
  for (int bit : bits_[static_cast<std::size_t>(table)]) key = (key << 1) | (Bit(d, bit) ? 1u : 0u);
  return key;
}

void PictureDatabase::Rebuild() const {
  dirty_ = false;
  // Keys are made of the bits that split the descriptors most evenly, so buckets stay small; each table
  // draws its own from them.
  std::vector<double> ones(kBits, 0);
  std::size_t total = 0;
  for (const auto& [id, picture] : pictures_) {
    const cv::Mat& d = picture->features.descriptors;
    for (int r = 0; r < d.rows; ++r) {
      for (int b = 0; b < kBits; ++b) ones[static_cast<std::size_t>(b)] += Bit(d.ptr<std::uint8_t>(r), b);
    }
    total += static_cast<std::size_t>(d.rows);
  }
  std::vector<int> order(kBits);
  std::iota(order.begin(), order.end(), 0);
  if (total > 0) {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return std::abs(ones[static_cast<std::size_t>(a)] / total - 0.5) <
             std::abs(ones[static_cast<std::size_t>(b)] / total - 0.5);
    });
  }
  const std::vector<int> balanced(order.begin(), order.begin() + kBits / 2);
  cv::RNG random(7);
  bits_.assign(kTables, {});
  for (auto& bits : bits_) {
    std::vector<int> pool = balanced;
    for (int k = 0; k < kKeyBits; ++k) {
      const int at = random.uniform(0, static_cast<int>(pool.size()));
      bits.push_back(pool[static_cast<std::size_t>(at)]);
      pool.erase(pool.begin() + at);
    }
  }
  keyedDescriptors_ = total;
  tables_.assign(kTables, {});
  for (const auto& [id, picture] : pictures_) Index(id, *picture);
}

void PictureDatabase::Index(int id, const Picture& picture) const {
  const cv::Mat& d = picture.features.descriptors;
  const int stride = std::max(1, (d.rows + kIndexedPerPicture - 1) / kIndexedPerPicture);
  for (int r = 0; r < d.rows; r += stride) {
    const std::uint8_t* row = d.ptr<std::uint8_t>(r);
    for (int t = 0; t < kTables; ++t) {
      std::vector<Entry>& bucket = tables_[static_cast<std::size_t>(t)][Key(t, row)];
      // A full bucket is skipped by lookups; it only needs to remember that it is full.
      if (bucket.size() <= kMaxBucket) bucket.push_back({id, r, row});
    }
  }
}

std::vector<Candidate> PictureDatabase::Candidates(const cv::Mat& descriptors, int count, int minVotes,
                                                   const std::set<int>& skip) const {
  if (dirty_) Rebuild();
  std::vector<Candidate> ranked;
  if (pictures_.empty() || descriptors.empty() || descriptors.cols != Features::kDescriptorBytes)
    return ranked;
  std::unordered_map<int, Candidate> votes;
  // Buckets and the descriptors they point to lie all over memory: the buckets of a batch of frame
  // descriptors are looked up, and their descriptors fetched, before any distance is needed, so the reads
  // overlap instead of waiting one by one.
  constexpr int kBatch = 16;
  const std::vector<Entry>* buckets[kBatch][kTables];
  std::vector<const std::uint8_t*> addresses;
  std::vector<int> distances;
  for (int first = 0; first < descriptors.rows; first += kBatch) {
    const int batch = std::min(kBatch, descriptors.rows - first);
    for (int b = 0; b < batch; ++b) {
      const std::uint8_t* query = descriptors.ptr<std::uint8_t>(first + b);
      for (int t = 0; t < kTables; ++t) {
        const auto& table = tables_[static_cast<std::size_t>(t)];
        auto it = table.find(Key(t, query));
        buckets[b][t] = it == table.end() || it->second.size() > kMaxBucket ? nullptr : &it->second;
        if (!buckets[b][t]) continue;
        for (const Entry& e : it->second) __builtin_prefetch(e.descriptor);
      }
    }
    for (int b = 0; b < batch; ++b) {
      const std::uint8_t* query = descriptors.ptr<std::uint8_t>(first + b);
      // The nearest and second nearest hits of other pictures than the nearest.
      int best = kVoteDistance + 1;
      int bestPicture = -1;
      int bestRow = -1;
      int otherPicture = kBits;
      const std::uint8_t* seen = nullptr;
      for (int t = 0; t < kTables; ++t) {
        const std::vector<Entry>* bucket = buckets[b][t];
        if (!bucket) continue;
        const int n = static_cast<int>(bucket->size());
        addresses.resize(static_cast<std::size_t>(n));
        distances.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
          addresses[static_cast<std::size_t>(i)] = (*bucket)[static_cast<std::size_t>(i)].descriptor;
        DescriptorDistances(query, addresses.data(), n, distances.data());
        for (int i = 0; i < n; ++i) {
          const Entry& e = (*bucket)[static_cast<std::size_t>(i)];
          if (e.descriptor == seen) continue;
          const int distance = distances[static_cast<std::size_t>(i)];
          if (distance < best) {
            if (bestPicture != e.picture) otherPicture = std::min(otherPicture, best);
            best = distance;
            bestPicture = e.picture;
            bestRow = e.row;
            seen = e.descriptor;
          } else if (e.picture != bestPicture) {
            otherPicture = std::min(otherPicture, distance);
          }
        }
      }
      // Nearly as close to another picture: this descriptor tells the two apart poorly.
      if (bestPicture < 0 || best * 10 > otherPicture * 9) continue;
      Candidate& c = votes[bestPicture];
      c.id = bestPicture;
      ++c.votes;
      c.matches.emplace_back(first + b, bestRow);
    }
  }
  for (auto& [id, c] : votes) {
    if (c.votes >= minVotes && !skip.count(id)) ranked.push_back(std::move(c));
  }
  std::sort(ranked.begin(), ranked.end(), [](const Candidate& a, const Candidate& b) {
    return a.votes != b.votes ? a.votes > b.votes : a.id < b.id;
  });
  if (static_cast<int>(ranked.size()) > count) ranked.resize(static_cast<std::size_t>(count));
  return ranked;
}

}  // namespace vision
