// ar-pack rate and the build's warning about target pictures that rate low, on real and made pictures.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>

#include "platform/assets/image_codec.h"
#include "platform/vision/picture_rating.h"
#include "tests/platform/vision/synthetic_view.h"
#include "tests/support/engine_fixture.h"
#include "tools/ar-pack/ar_pack.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// ARMOD_TEST_DATA_DIR is a macro from the build, and the trailing slash lets file names be
// appended directly.
const std::string kPictures = std::string(ARMOD_TEST_DATA_DIR) + "/pictures/";

// Saves a one-channel picture as an RGB PNG by copying each grey value into all three channels.
// Rows are copied without a flip, which makes no difference to the single-tone picture written
// here. The output stream is a temporary, so the file is closed when the statement ends and can be
// read straight after.
void WritePng(const std::filesystem::path& path, const cv::Mat& grey) {
  assets::Image image(grey.cols, grey.rows, assets::TextureFormat::RGB24);
  for (int y = 0; y < grey.rows; ++y) {
    for (int x = 0; x < grey.cols; ++x) {
      std::uint8_t* p = image.PixelAt(x, y);
      p[0] = p[1] = p[2] = grey.at<std::uint8_t>(y, x);
    }
  }
  const auto bytes = assets::EncodePng(image);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TEST(PictureRatingTest, EachWeaknessIsNamedAndLowersTheScore) {
  const cv::Mat photo = armod::testing::LoadGrey(kPictures + "graf1.png");
  cv::Mat flat(480, 640, CV_8U, cv::Scalar(128));
  cv::Mat tiled;
  cv::Mat tile;
  // An 80 by 80 cut of the photo repeated 6 times down and 8 times across gives 480 by 640, so the
  // tile has plenty of detail but every feature occurs 48 times.
  cv::resize(photo(cv::Rect(300, 200, 80, 80)), tile, cv::Size(80, 80));
  cv::repeat(tile, 6, 8, tiled);
  cv::Mat corner(480, 640, CV_8U, cv::Scalar(128));
  // The destination is a view into corner that already has the requested size and type, so resize
  // writes into corner's own pixels instead of allocating. The photo covers 160x120 of 640x480, a
  // sixteenth of the area.
  cv::resize(photo, corner(cv::Rect(0, 0, 160, 120)), cv::Size(160, 120));
  cv::Mat small;
  cv::resize(photo, small, cv::Size(100, 80), 0, 0, cv::INTER_AREA);
  cv::Mat faint;
  // Each pixel becomes 0.15 * v + 110, so the full range 0 to 255 shrinks to about 110 to 148: the
  // same features with little contrast.
  photo.convertTo(faint, CV_8U, 0.15, 110);
  struct Case {
    const char* name;
    cv::Mat picture;
    int atMost;
    const char* reason;
  };
  // A row checks one reason, so the flat picture appears twice to show that one rating can carry
  // several reasons.
  const Case cases[] = {
      {"flat", flat, 10, "too few features"},   {"flat", flat, 10, "low contrast"},
      {"tiled", tiled, 75, "repeated pattern"}, {"in a corner", corner, 75, "features clustered"},
      {"small", small, 90, "too small"},        {"faint", faint, 80, "low contrast"},
  };
  // The unaltered photo is the control: the made pictures are derived from it or plain grey, so
  // their low scores come from the alteration.
  const vision::PictureRating good = vision::RatePicture(photo);
  EXPECT_GE(good.score, 90);
  EXPECT_TRUE(good.reasons.empty());
  for (const Case& c : cases) {
    const vision::PictureRating r = vision::RatePicture(c.picture);
    EXPECT_LE(r.score, c.atMost) << c.name;
    EXPECT_THAT(r.reasons, testing::Contains(HasSubstr(c.reason))) << c.name;
  }
}

TEST(ArPackRateTest, RatesEachPictureAndBuildWarnsAboutALowTargetPicture) {
  armod::testing::TempFolder temp;
  WritePng(temp.Path() / "flat.png", cv::Mat(300, 300, CV_8U, cv::Scalar(90)));
  std::ostringstream out, err;
  EXPECT_EQ(arpack::Rate({kPictures + "graf1.png", (temp.Path() / "flat.png").string()}, out, err), 0);
  EXPECT_THAT(out.str(), HasSubstr("graf1.png: 100\n"));
  EXPECT_THAT(out.str(), HasSubstr("flat.png: 0 (too few features"));
  std::ostringstream o2, e2;
  EXPECT_EQ(arpack::Rate({kPictures + "truncated.jpg"}, o2, e2), 2);
  EXPECT_THAT(e2.str(), HasSubstr("truncated.jpg"));

  std::ofstream(temp.Path() / "manifest.json") << R"({"format": 1, "files": ["flat.png"], "templates": [
    {"name": "ImageTarget-flat", "components": [{"type": "ModelImageTarget", "fields": {"path": "flat.png"}}],
     "children": [{"name": "model", "components": [{"type": "PictureColoring"}]}]}]})";
  std::ostringstream o3, e3;
  EXPECT_EQ(
      arpack::Build((temp.Path() / "manifest.json").string(), (temp.Path() / "out.zip").string(), o3, e3), 0)
      << e3.str();
  EXPECT_THAT(e3.str(), HasSubstr("warning: target picture \"flat.png\" rates 0 of 100 (too few features"));
  std::filesystem::copy_file(kPictures + "graf1.png", temp.Path() / "graf1.png");
  std::ofstream(temp.Path() / "manifest.json", std::ios::trunc)
      << R"({"format": 1, "files": ["graf1.png"], "templates": [
    {"name": "ImageTarget-graf", "components": [{"type": "ModelImageTarget", "fields": {"path": "graf1.png"}}],
     "children": [{"name": "model", "components": [{"type": "PictureColoring"}]}]}]})";
  std::ostringstream o4, e4;
  EXPECT_EQ(
      arpack::Build((temp.Path() / "manifest.json").string(), (temp.Path() / "out.zip").string(), o4, e4), 0);
  EXPECT_THAT(e4.str(), Not(HasSubstr("warning")));
}

// A picture whose left half is a photo and whose right half is flat grey: its features lie on the left.
TEST(ArPackRateTest, JsonMinimumAndPictureOfTheFeatures) {
  armod::testing::TempFolder temp;
  const cv::Mat photo = armod::testing::LoadGrey(kPictures + "graf1.png");
  cv::Mat half(480, 640, CV_8U, cv::Scalar(128));
  cv::resize(photo, half(cv::Rect(0, 0, 320, 480)), cv::Size(320, 480));
  WritePng(temp.Path() / "half.png", half);
  const std::string path = (temp.Path() / "half.png").string();

  std::ostringstream out, err;
  arpack::RateOptions json;
  json.json = true;
  ASSERT_EQ(arpack::Rate({path}, out, err, json), 0) << err.str();
  const auto line = nlohmann::json::parse(out.str());
  const vision::PictureRating rating = vision::RatePicture(half);
  EXPECT_EQ(line["picture"], path);
  EXPECT_EQ(line["score"], rating.score);
  EXPECT_THAT(line["reasons"].get<std::vector<std::string>>(),
              testing::Contains(HasSubstr("features clustered")));
  EXPECT_EQ(line["keypoints"], rating.keypoints.size());
  EXPECT_GT(line["keypoints"].get<int>(), 100);
  EXPECT_NEAR(line["spread"].get<double>(), 0.5, 0.1);
  EXPECT_EQ(line["size"], nlohmann::json::array({640, 480}));

  struct Case {
    int min;
    int status;
  };
  for (const Case c : {Case{rating.score, 0}, Case{rating.score + 1, 1}, Case{0, 0}}) {
    std::ostringstream o, e;
    arpack::RateOptions options;
    options.min = c.min;
    EXPECT_EQ(arpack::Rate({path}, o, e, options), c.status) << c.min;
    if (c.status == 1) {
      EXPECT_THAT(e.str(), HasSubstr("below " + std::to_string(c.min)));
    }
  }

  arpack::RateOptions drawn;
  drawn.picture = (temp.Path() / "drawn.png").string();
  std::ostringstream o, e;
  ASSERT_EQ(arpack::Rate({path}, o, e, drawn), 0) << e.str();
  std::ifstream in(drawn.picture, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const assets::Image picture = assets::DecodeImage(bytes);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  ASSERT_EQ(assets::BytesPerPixel(picture.format), 3);
  // The flat half is a weak area, shaded red; features are drawn green on the photo.
  const std::uint8_t* flat = picture.PixelAt(560, 240);
  EXPECT_GT(flat[0], flat[1] + 40) << "red over the flat half";
  int green = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t* p = picture.PixelAt(x, y);
      green += p[1] > 200 && p[0] < 100 ? 1 : 0;
    }
  EXPECT_GT(green, 500);

  std::ostringstream o2, e2;
  EXPECT_EQ(arpack::Rate({path, path}, o2, e2, drawn), 2) << "--picture draws one picture";
}

}  // namespace
