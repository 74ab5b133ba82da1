/*
 * Runs picture recognition over still images or a video and writes the results as JSON lines. Both
 * commands first load the targets into a picture database under their index in the argument list,
 * and that index later turns a result's id back into a name. Target pictures, searched images and
 * video frames all pass through GreyOf, so recognition gets them in the same form. Detect handles
 * each image on its own and goes on after an unreadable one, while Track feeds the frames in order
 * to one tracker and stops at the first error.
 */
#include "tools/ar-track/ar_track.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>

#include "platform/assets/image_codec.h"
#include "platform/media/video_decoder.h"
#include "platform/vision/detector.h"
#include "platform/vision/picture.h"
#include "platform/vision/tracker.h"

namespace artrack {

namespace {

// Engine images keep rows bottom-up; recognition wants them top-down and grey.
cv::Mat GreyOf(const assets::Image& image) {
  // Any size other than three bytes a pixel is read as four-channel RGBA, so narrower formats must
  // not reach this function.
  const int channels = assets::BytesPerPixel(image.format);
  // Wraps the image's own pixels without a copy, taking the rows as tightly packed. The const_cast
  // only satisfies the constructor: cvtColor writes to a separate matrix.
  const cv::Mat colour(image.height, image.width, channels == 3 ? CV_8UC3 : CV_8UC4,
                       const_cast<std::uint8_t*>(image.pixels.data()));
  cv::Mat grey;
  cv::cvtColor(colour, grey, channels == 3 ? cv::COLOR_RGB2GRAY : cv::COLOR_RGBA2GRAY);
  cv::flip(grey, grey, 0);
  return grey;
}

cv::Mat ReadGrey(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  try {
    return GreyOf(assets::DecodeImage(bytes));
  } catch (const std::exception& e) {
    // DecodeImage gets only bytes, so the path is added here to tell the user which file failed.
    throw std::runtime_error(path + ": " + e.what());
  }
}

bool LoadTargets(const std::vector<TargetArgument>& targets, vision::PictureDatabase& database,
                 std::ostream& err) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    try {
      database.Add(static_cast<int>(i), vision::MakePicture(ReadGrey(targets[i].picture)));
    } catch (const std::exception& e) {
      err << "ar-track: target '" << targets[i].name << "': " << e.what() << "\n";
      return false;
    }
  }
  return true;
}

// Corners with (0, 0) at the image's top-left corner: recognition puts pixel centres at whole numbers.
nlohmann::json Found(const std::string& name, const vision::Quad& corners, int inliers) {
  nlohmann::json points = nlohmann::json::array();
  // Each corner becomes a two-number array. The half-pixel shift prints the centre of the first
  // pixel, (0, 0) in recognition, as (0.5, 0.5).
  for (const cv::Point2f& c : corners) points.push_back({c.x + 0.5f, c.y + 0.5f});
  return {{"name", name}, {"corners", points}, {"inliers", inliers}};
}

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

bool ParseTarget(const std::string& text, TargetArgument& target) {
  const auto at = text.find('=');
  // Splitting at the first '=' lets the picture path contain more of them: "card=a=b.png" gives
  // "card" and "a=b.png". For "card=", at + 1 is 5, the text's size, so it is refused.
  if (at == std::string::npos || at == 0 || at + 1 == text.size()) return false;
  target = {text.substr(0, at), text.substr(at + 1)};
  return true;
}

int Detect(const std::vector<TargetArgument>& targets, const std::vector<std::string>& images,
           std::ostream& out, std::ostream& err) {
  vision::PictureDatabase database;
  if (!LoadTargets(targets, database, err)) return 2;
  const vision::Detector detector;
  int status = 0;
  for (const std::string& path : images) {
    cv::Mat grey;
    try {
      grey = ReadGrey(path);
    } catch (const std::exception& e) {
      err << "ar-track: " << e.what() << "\n";
      // The failed image gets no output line, but the status stays 2 even if all later images
      // succeed.
      status = 2;
      continue;
    }
    // The time covers feature extraction and detection, not reading or decoding the file.
    const auto start = std::chrono::steady_clock::now();
    const auto found =
        detector.Detect(database, grey, vision::ExtractFrameFeatures(grey), static_cast<int>(targets.size()));
    const double ms = Milliseconds(start);
    nlohmann::json line = {{"image", path}, {"targets", nlohmann::json::array()}, {"ms", ms}};
    for (const vision::Detection& d : found)
      line["targets"].push_back(Found(targets[static_cast<std::size_t>(d.id)].name, d.corners, d.inliers));
    out << line.dump() << "\n";
  }
  return status;
}

int Track(const std::vector<TargetArgument>& targets, const std::string& video, std::ostream& out,
          std::ostream& err) {
  vision::Tracker tracker;
  if (!LoadTargets(targets, tracker.Database(), err)) return 2;
  media::QuietenLibraryLog();
  try {
    media::VideoDecoder decoder(video, assets::TextureFormat::RGB24);
    media::DecodedFrame frame;
    while (decoder.ReadFrame(frame)) {
      const cv::Mat grey = GreyOf(frame.image);
      // Only the tracker's update is timed; decoding and the grey conversion are already done.
      const auto start = std::chrono::steady_clock::now();
      const auto& now = tracker.Update(grey, frame.seconds);
      const double ms = Milliseconds(start);
      nlohmann::json line = {{"frame", frame.index},
                             {"seconds", frame.seconds},
                             {"targets", nlohmann::json::array()},
                             {"ms", ms}};
      // The followed point count goes out under the key "inliers", because Found is shared with
      // Detect.
      for (const vision::TrackedPicture& t : now)
        line["targets"].push_back(Found(targets[static_cast<std::size_t>(t.id)].name, t.corners, t.points));
      out << line.dump() << "\n";
    }
  } catch (const std::exception& e) {
    // Lines printed for earlier frames stay in the output when a later frame fails.
    err << "ar-track: " << e.what() << "\n";
    return 2;
  }
  return 0;
}

}  // namespace artrack
