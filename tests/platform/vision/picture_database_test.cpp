// The picture index's votes on pictures of random descriptors: small indexes and ones large enough that
// every key has a bucket of its own, built at once or one picture at a time, and buckets shared by so
// many descriptors that lookups skip them.

#include "platform/vision/picture_database.h"

#include <gtest/gtest.h>

#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace {

constexpr int kRows = 600;

// A picture of random descriptors only, which is all the index looks at.
std::shared_ptr<const vision::Picture> RandomPicture(std::uint64_t seed) {
  auto picture = std::make_shared<vision::Picture>();
  picture->size = cv::Size(100, 100);
  picture->features.descriptors.create(kRows, vision::Features::kDescriptorBytes, CV_8U);
  cv::RNG random(seed);
  random.fill(picture->features.descriptors, cv::RNG::UNIFORM, 0, 256);
  return picture;
}

// The picture's descriptors with a few bits flipped in each, as a camera frame would see them.
cv::Mat Seen(const vision::Picture& picture, std::uint64_t seed) {
  cv::Mat seen = picture.features.descriptors.clone();
  cv::RNG random(seed);
  for (int r = 0; r < seen.rows; ++r) {
    for (int k = 0; k < 8; ++k) {
      const int bit = random.uniform(0, vision::Features::kDescriptorBytes * 8);
      seen.ptr<std::uint8_t>(r)[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
    }
  }
  return seen;
}

// The seen picture is the best candidate, with a vote from nearly every row, each for its own row.
void ExpectFound(const vision::PictureDatabase& database, int id, const std::string& context) {
  const vision::Picture* picture = database.Find(id);
  ASSERT_NE(picture, nullptr) << context;
  const auto candidates = database.Candidates(Seen(*picture, 1000 + static_cast<std::uint64_t>(id)), 4, 8);
  ASSERT_FALSE(candidates.empty()) << context;
  EXPECT_EQ(candidates[0].id, id) << context;
  EXPECT_GE(candidates[0].votes, kRows * 9 / 10) << context;
  for (const auto& [frameRow, pictureRow] : candidates[0].matches) {
    ASSERT_EQ(frameRow, pictureRow) << context;
  }
  for (std::size_t i = 1; i < candidates.size(); ++i)
    EXPECT_LT(candidates[i].votes, kRows / 20) << context << ": picture " << candidates[i].id;
}

TEST(PictureDatabaseTest, EachPictureIsVotedForByItsOwnDescriptorsInSmallAndLargeIndexes) {
  // 120 pictures take about as many keys as a key can have.
  for (const int count : {1, 6, 120}) {
    vision::PictureDatabase database;
    for (int i = 0; i < count; ++i) database.Add(i, RandomPicture(static_cast<std::uint64_t>(i) + 1));
    for (const int id : {0, count / 2, count - 1})
      ExpectFound(database, id, std::to_string(count) + " pictures, picture " + std::to_string(id));
  }
}

TEST(PictureDatabaseTest, PicturesJoiningBetweenQueriesAreFoundAndRemovedOnesAreNot) {
  vision::PictureDatabase database;
  for (int i = 0; i < 120; ++i) {
    database.Add(i, RandomPicture(static_cast<std::uint64_t>(i) + 1));
    if (i % 10 == 0 || i < 4) {
      ExpectFound(database, i, "the newest of " + std::to_string(i + 1));
      ExpectFound(database, 0, "the first of " + std::to_string(i + 1));
    }
  }
  const auto gone = RandomPicture(51);
  database.Remove(50);
  EXPECT_TRUE(database.Candidates(Seen(*gone, 3), 4, 8).empty());
  database.Add(7, gone);
  ExpectFound(database, 7, "a replaced picture");
  ExpectFound(database, 119, "a picture after the replaced one");
}

TEST(PictureDatabaseTest, DescriptorsSharedByManyPicturesVoteForNoneAndLeaveOthersFound) {
  // Twenty pictures alike tie on every descriptor; forty fill their buckets beyond what lookups look at.
  for (const int copies : {20, 40}) {
    vision::PictureDatabase database;
    for (int i = 0; i < copies; ++i) database.Add(i, RandomPicture(5));
    const auto same = RandomPicture(5);
    database.Add(copies, RandomPicture(99));
    EXPECT_TRUE(database.Candidates(Seen(*same, 4), 4, 8).empty()) << copies << " copies";
    ExpectFound(database, copies, std::to_string(copies) + " copies beside it");
  }
}

}  // namespace
