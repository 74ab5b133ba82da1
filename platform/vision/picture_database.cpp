#include "platform/vision/picture_database.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/core/hal/hal.hpp>
#include <unordered_map>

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
// What a slot holds of a key and of a bucket's size.
constexpr std::uint32_t kKeyMask = (1u << 24) - 1;
static_assert(kKeyBits <= 24 && kMaxBucket < 255);
// Spreads keys over the slots of a table that has fewer slots than keys (Fibonacci hashing).
constexpr std::uint32_t kSlotHash = 2654435769u;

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
  indexed_.clear();
  indexed_.reserve(total);
  runs_.clear();
  for (const auto& [id, picture] : pictures_) Index(id, *picture);
}

void PictureDatabase::Index(int id, const Picture& picture) const {
  const cv::Mat& d = picture.features.descriptors;
  const int stride = std::max(1, (d.rows + kIndexedPerPicture - 1) / kIndexedPerPicture);
  for (int r = 0; r < d.rows; r += stride) indexed_.push_back({d.ptr<std::uint8_t>(r), id, r});
}

std::size_t PictureDatabase::Table::Home(std::uint32_t key) const {
  return shift == 0 ? key : static_cast<std::size_t>(static_cast<std::uint64_t>(key * kSlotHash) >> shift);
}

const PictureDatabase::Slot* PictureDatabase::Table::Find(std::uint32_t key) const {
  if (slots.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t at = Home(key);; at = (at + 1) & mask) {
    const Slot& slot = slots[at];
    if (slot.count == 0) return nullptr;
    if (slot.key == key) return &slot;
  }
}

void PictureDatabase::LayOut() const {
  const std::uint32_t laid = runs_.empty() ? 0 : runs_.back().last;
  if (laid == indexed_.size()) return;
  runs_.push_back({laid, static_cast<std::uint32_t>(indexed_.size()), {}});
  const auto size = [](const Run& run) { return run.last - run.first; };
  while (runs_.size() >= 2 && 2 * size(runs_.back()) >= size(runs_[runs_.size() - 2])) {
    runs_[runs_.size() - 2].last = runs_.back().last;
    runs_.pop_back();
  }
  // Pictures may have joined one at a time: once all are in one run, the room the list grew into is
  // given back.
  if (runs_.size() == 1) indexed_.shrink_to_fit();
  LayOut(runs_.back());
}

void PictureDatabase::LayOut(Run& run) const {
  const std::size_t n = run.last - run.first;
  std::vector<std::uint32_t> keys(n);
  std::vector<bool> used(std::size_t{1} << kKeyBits);
  run.tables.assign(kTables, {});
  for (int t = 0; t < kTables; ++t) {
    Table& table = run.tables[static_cast<std::size_t>(t)];
    std::size_t distinct = 0;
    std::fill(used.begin(), used.end(), false);
    for (std::size_t i = 0; i < n; ++i) {
      keys[i] = Key(t, indexed_[run.first + i].descriptor);
      if (!used[keys[i]]) {
        used[keys[i]] = true;
        ++distinct;
      }
    }
    // Slots at most half full, unless there are about as many keys as a key can take: then one a key.
    std::size_t slots = 1;
    int bits = 0;
    while (slots < 2 * distinct && bits < kKeyBits) {
      slots <<= 1;
      ++bits;
    }
    table.shift = bits == kKeyBits ? 0 : static_cast<std::uint32_t>(32 - bits);
    table.slots.assign(slots, {});
    const std::size_t mask = slots - 1;
    std::vector<std::uint32_t> slotOf(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t key = keys[i];
      std::size_t at = table.Home(key);
      while (table.slots[at].count != 0 && table.slots[at].key != key) at = (at + 1) & mask;
      Slot& slot = table.slots[at];
      slot.key = key & kKeyMask;
      if (slot.count <= kMaxBucket) ++slot.count;
      slotOf[i] = static_cast<std::uint32_t>(at);
    }
    // A bucket holding more descriptors than kMaxBucket is skipped by lookups: it keeps only its count.
    std::uint32_t entries = 0;
    for (Slot& slot : table.slots) {
      slot.begin = entries;
      if (slot.count <= kMaxBucket) entries += slot.count;
    }
    table.entries.resize(entries);
    for (std::size_t i = 0; i < n; ++i) {
      Slot& slot = table.slots[slotOf[i]];
      if (slot.count <= kMaxBucket) table.entries[slot.begin++] = run.first + static_cast<std::uint32_t>(i);
    }
    for (Slot& slot : table.slots) {
      if (slot.count <= kMaxBucket) slot.begin -= slot.count;
    }
  }
}

std::vector<Candidate> PictureDatabase::Candidates(const cv::Mat& descriptors, int count, int minVotes,
                                                   const std::set<int>& skip) const {
  if (dirty_) Rebuild();
  LayOut();
  std::vector<Candidate> ranked;
  if (pictures_.empty() || descriptors.empty() || descriptors.cols != Features::kDescriptorBytes)
    return ranked;
  std::unordered_map<int, Candidate> votes;
  // Buckets and the descriptors they point to lie all over memory: the buckets of a batch of frame
  // descriptors are looked up, and their descriptors fetched, before any distance is needed, so the reads
  // overlap instead of waiting one by one.
  constexpr int kBatch = 16;
  const std::size_t runs = runs_.size();
  // A key's buckets in every run, by frame descriptor of the batch and table.
  std::vector<const Slot*> buckets(kBatch * kTables * runs);
  const auto bucketsOf = [&](int b, int t) {
    return buckets.data() + (static_cast<std::size_t>(b) * kTables + static_cast<std::size_t>(t)) * runs;
  };
  std::vector<const std::uint8_t*> addresses;
  std::vector<int> distances;
  for (int first = 0; first < descriptors.rows; first += kBatch) {
    const int batch = std::min(kBatch, descriptors.rows - first);
    for (int b = 0; b < batch; ++b) {
      const std::uint8_t* query = descriptors.ptr<std::uint8_t>(first + b);
      for (int t = 0; t < kTables; ++t) {
        const std::uint32_t key = Key(t, query);
        const Slot** found = bucketsOf(b, t);
        std::size_t total = 0;
        for (std::size_t r = 0; r < runs; ++r) {
          found[r] = runs_[r].tables[static_cast<std::size_t>(t)].Find(key);
          if (found[r]) total += found[r]->count;
        }
        // Full in all runs together: skipped, as if its descriptors were in one bucket.
        if (total > kMaxBucket) std::fill(found, found + runs, nullptr);
        for (std::size_t r = 0; r < runs; ++r) {
          if (!found[r]) continue;
          const Table& table = runs_[r].tables[static_cast<std::size_t>(t)];
          for (std::uint32_t i = 0; i < found[r]->count; ++i)
            __builtin_prefetch(indexed_[table.entries[found[r]->begin + i]].descriptor);
        }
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
        for (std::size_t r = 0; r < runs; ++r) {
          const Slot* bucket = bucketsOf(b, t)[r];
          if (!bucket) continue;
          const int n = static_cast<int>(bucket->count);
          const std::uint32_t* entries =
              runs_[r].tables[static_cast<std::size_t>(t)].entries.data() + bucket->begin;
          addresses.resize(static_cast<std::size_t>(n));
          distances.resize(static_cast<std::size_t>(n));
          for (int i = 0; i < n; ++i)
            addresses[static_cast<std::size_t>(i)] = indexed_[entries[i]].descriptor;
          DescriptorDistances(query, addresses.data(), n, distances.data());
          for (int i = 0; i < n; ++i) {
            const Indexed& e = indexed_[entries[i]];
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
