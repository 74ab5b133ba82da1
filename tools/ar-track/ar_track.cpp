/*
 * Runs four jobs: finding pictures in still images, following them through a video, rendering a
 * simulated room to a video with its camera poses, and tracking a camera's own motion. The
 * recognition and odometry jobs write one JSON object per line to the output stream, while
 * messages go to the error stream. Each job returns an exit status: 0 for success, 1 when writing
 * a result file failed, 2 when an input was bad. Targets are registered under their index in the
 * argument list, and that index is how a result finds its name again. Reported times cover the
 * vision work alone, not reading, decoding or drawing.
 */
#include "tools/ar-track/ar_track.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <sstream>

#include "platform/ar/image_convert.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/textured_room.h"
#include "platform/assets/image_codec.h"
#include "platform/media/video_decoder.h"
#include "platform/media/video_writer.h"
#include "platform/vision/detector.h"
#include "platform/vision/odometry_map_file.h"
#include "platform/vision/picture.h"
#include "platform/vision/tracker.h"
#include "platform/vision/visual_odometry.h"
#include "tools/cli/command_line.h"
#include "tools/cli/progress_line.h"

namespace artrack {

namespace {

// Engine images (RGB or RGBA) keep rows bottom-up; recognition and drawing want them top-down. `fromRgb` and
// `fromRgba` convert the colours.
cv::Mat TopDown(const assets::Image& image, int fromRgb, int fromRgba) {
  const bool rgb = assets::BytesPerPixel(image.format) == 3;
  // This header wraps the engine's pixels without copying them, which is why the const has to be
  // cast away. The pixels are only read: the conversion writes to a matrix of its own, and the
  // flip then works on that one.
  const cv::Mat colour(image.height, image.width, rgb ? CV_8UC3 : CV_8UC4,
                       const_cast<std::uint8_t*>(image.pixels.data()));
  cv::Mat converted;
  cv::cvtColor(colour, converted, rgb ? fromRgb : fromRgba);
  cv::flip(converted, converted, 0);
  return converted;
}

cv::Mat GreyOf(const assets::Image& image) {
  return TopDown(image, cv::COLOR_RGB2GRAY, cv::COLOR_RGBA2GRAY);
}

// The path is put before a decoder's message, so the caller can report the error as it is. The
// failure to open is thrown outside the try block, which keeps the path from being added twice.
cv::Mat ReadGrey(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be read");
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  try {
    return GreyOf(assets::DecodeImage(bytes));
  } catch (const std::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
}

// Stops at the first target that cannot be loaded, having already written the reason, so a caller
// only has to return its status. The id given to the database is the target's index, which the
// jobs later use to look up its name.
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
// `count` is under `countKey`: the inliers of a detection, the followed points of a tracked picture.
nlohmann::json Found(const std::string& name, const vision::Quad& corners, const char* countKey, int count) {
  nlohmann::json points = nlohmann::json::array();
  // The centre of the first pixel, (0, 0) in recognition, becomes (0.5, 0.5), half a pixel in from
  // the image's corner.
  for (const cv::Point2f& c : corners) points.push_back({c.x + 0.5f, c.y + 0.5f});
  return {{"name", name}, {"corners", points}, {countKey, count}};
}

// Recognition runs on one thread while it is timed, so a frame's time says what it costs, whatever the
// machine's cores and load; the vision library's threads come back afterwards.
class OneThread {
 public:
  // Zero makes OpenCV run its parallel loops in sequence. The setting is global, so the earlier
  // count is kept and put back when the scope ends, whether by a return or an exception. Copying
  // is forbidden because each copy would restore it as well.
  OneThread() : threads_(cv::getNumThreads()) { cv::setNumThreads(0); }
  ~OneThread() { cv::setNumThreads(threads_); }
  OneThread(const OneThread&) = delete;
  OneThread& operator=(const OneThread&) = delete;

 private:
  int threads_;
};

// Marks a failure in writing the overlay video, so that Track can tell it from a failure in
// reading its input.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the overlay draws of one picture found or followed.
struct Drawn {
  int id;
  std::string name;
  vision::Quad corners;
  int count;
};

// The frame (an engine image, rows bottom-up) with each picture's quad, its id and name and its count.
assets::Image DrawOverlay(const assets::Image& frame, const std::vector<Drawn>& found,
                          const char* countName) {
  cv::Mat picture = TopDown(frame, cv::COLOR_RGB2BGR, cv::COLOR_RGBA2BGR);
  // Line widths and text grow with the frame: 720 rows give a scale of 1 and a thickness of 2,
  // 1080 rows give 1.5 and 3. Frames under 360 rows stay at 0.5 so the label does not shrink
  // further.
  const double scale = std::max(0.5, frame.height / 720.0);
  const int thickness = std::max(2, static_cast<int>(std::lround(2 * scale)));
  for (const Drawn& d : found) {
    std::vector<cv::Point> quad;
    for (const cv::Point2f& c : d.corners) quad.emplace_back(cvRound(c.x), cvRound(c.y));
    cv::polylines(picture, quad, true, cv::Scalar(60, 230, 40), thickness, cv::LINE_AA);
    // The picture's top-left corner is marked, so its turn shows.
    cv::circle(picture, quad[0], thickness * 3, cv::Scalar(40, 40, 230), cv::FILLED, cv::LINE_AA);
    // The label starts to the right of the corner mark and above it, but its baseline is kept at
    // least 20 * scale rows from the top, so a picture near the upper edge still has a readable
    // label.
    const std::string label =
        "#" + std::to_string(d.id) + " " + d.name + "  " + std::to_string(d.count) + " " + countName;
    // White on a dark outline, readable over any picture.
    const cv::Point at(quad[0].x + thickness * 4,
                       std::max(quad[0].y - thickness * 4, static_cast<int>(20 * scale)));
    const int stroke = std::max(1, static_cast<int>(std::lround(scale)));
    // The wider dark stroke has to come first, as the white text is drawn over it and leaves only
    // a rim showing.
    cv::putText(picture, label, at, cv::FONT_HERSHEY_SIMPLEX, 0.6 * scale, cv::Scalar(0, 0, 0), stroke + 2,
                cv::LINE_AA);
    cv::putText(picture, label, at, cv::FONT_HERSHEY_SIMPLEX, 0.6 * scale, cv::Scalar(255, 255, 255), stroke,
                cv::LINE_AA);
  }
  // Drawing is done, so the rows go back to the engine's bottom-up order.
  cv::flip(picture, picture, 0);
  assets::Image out(frame.width, frame.height, assets::TextureFormat::RGB24);
  // This matrix wraps the output image's own pixels. Its size and type already match what the
  // conversion produces, so OpenCV writes into it in place; with a mismatch it would allocate a
  // new buffer and the returned image would stay unfilled.
  cv::Mat rgb(frame.height, frame.width, CV_8UC3, out.pixels.data());
  cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
  return out;
}

// Uses the steady clock, which does not jump when the system time is changed.
double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Splits at the first equals sign, so "a=b=c" gives the name "a" and the picture "b=c". Text
// without the sign, with no name or with no picture is refused, and the target is then left as it
// was.
bool ParseTarget(const std::string& text, TargetArgument& target) {
  const auto at = text.find('=');
  if (at == std::string::npos || at == 0 || at + 1 == text.size()) return false;
  target = {text.substr(0, at), text.substr(at + 1)};
  return true;
}

int Detect(const std::vector<TargetArgument>& targets, const std::vector<std::string>& images,
           std::ostream& out, std::ostream& err) {
  vision::PictureDatabase database;
  if (!LoadTargets(targets, database, err)) return 2;
  const vision::Detector detector;
  const OneThread oneThread;
  int status = 0;
  for (const std::string& path : images) {
    cv::Mat grey;
    try {
      grey = ReadGrey(path);
    } catch (const std::exception& e) {
      // An unreadable image gets a message but no output line. The remaining images are still
      // processed, and the final status stays 2 even if they all succeed.
      err << "ar-track: " << e.what() << "\n";
      status = 2;
      continue;
    }
    // Extracting the features is an argument of the call below, so it is timed together with the
    // detection; reading the file is not.
    const auto start = std::chrono::steady_clock::now();
    const auto found =
        detector.Detect(database, grey, vision::ExtractFrameFeatures(grey), static_cast<int>(targets.size()));
    const double ms = Milliseconds(start);
    nlohmann::json line = {{"image", path}, {"targets", nlohmann::json::array()}, {kFrameTimeKey, ms}};
    for (const vision::Detection& d : found) {
      line["targets"].push_back(
          Found(targets[static_cast<std::size_t>(d.id)].name, d.corners, "inliers", d.inliers));
    }
    out << line.dump() << "\n";
  }
  return status;
}

int Track(const std::vector<TargetArgument>& targets, const std::string& video, std::ostream& out,
          std::ostream& err, const std::string& overlay) {
  vision::Tracker tracker;
  if (!LoadTargets(targets, tracker.Database(), err)) return 2;
  media::QuietenLibraryLog();
  // Held in an optional so that opening the video can fail in a try block of its own while the
  // decoder lives on for the loop below.
  std::optional<media::VideoDecoder> decoder;
  try {
    decoder.emplace(video, assets::TextureFormat::RGB24);
  } catch (const std::exception& e) {
    err << "ar-track: " << e.what() << "\n";
    return 2;
  }
  // What fails in writing the overlay is the work failing (1), not a bad input (2).
  const auto writing = [](const auto& step) {
    try {
      step();
    } catch (const std::exception& e) {
      throw OutputError(e.what());
    }
  };
  try {
    std::optional<media::VideoWriter> writer;
    if (!overlay.empty()) {
      writing([&] {
        // The writer takes a whole number of frames per second, so 29.97 becomes 30, and a rate
        // that rounds to 0 is raised to 1.
        writer.emplace(overlay, decoder->Width(), decoder->Height(),
                       std::max(1, static_cast<int>(std::lround(decoder->FrameRate()))));
      });
    }
    const OneThread oneThread;
    armod::cli::ProgressLine progress("ar-track: ");
    // The count is a hint: a negative one is taken as 0, and one that turns out too small is
    // raised to the frames read so far when progress is shown, so it never reads as 12 of 10.
    const auto total = static_cast<std::size_t>(std::max<std::int64_t>(0, decoder->FrameCountHint()));
    media::DecodedFrame frame;
    std::size_t frames = 0;
    while (decoder->ReadFrame(frame)) {
      const cv::Mat grey = GreyOf(frame.image);
      const auto start = std::chrono::steady_clock::now();
      const auto& now = tracker.Update(grey, frame.seconds);
      const double ms = Milliseconds(start);
      nlohmann::json line = {{"frame", frame.index},
                             {"seconds", frame.seconds},
                             {"targets", nlohmann::json::array()},
                             {kFrameTimeKey, ms}};
      std::vector<Drawn> drawn;
      for (const vision::TrackedPicture& t : now) {
        const std::string& name = targets[static_cast<std::size_t>(t.id)].name;
        line["targets"].push_back(Found(name, t.corners, "followedPoints", t.points));
        drawn.push_back({t.id, name, t.corners, t.points});
      }
      out << line.dump() << "\n";
      // Every decoded frame is written, also one without a picture, so the overlay has the same
      // frames as the input.
      if (writer) writing([&] { writer->WriteFrame(DrawOverlay(frame.image, drawn, "followed points")); });
      progress.Count(++frames, std::max(total, frames), "frames");
    }
    // Finishing can fail like any other write, so it goes through the same wrapper and ends with
    // status 1.
    if (writer) writing([&] { writer->Finish(); });
  } catch (const OutputError& e) {
    // This handler has to come before the general one: OutputError is a std::exception too and
    // would otherwise be reported as bad input.
    err << "ar-track: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "ar-track: " << e.what() << "\n";
    return 2;
  }
  return 0;
}

namespace {
// Values are rounded to six decimals as doubles, so the float nearest 0.1 is written as 0.1 and
// not with the digits of its inexact storage. The ordered JSON type keeps the keys in the order
// given here.
nlohmann::ordered_json PoseLine(std::int64_t frame, double seconds, const ar::Pose& pose) {
  const auto r = [](float v) { return std::round(static_cast<double>(v) * 1e6) / 1e6; };
  return {{"frame", frame},
          {"t", std::round(seconds * 1e6) / 1e6},
          {"position", {r(pose.position.x), r(pose.position.y), r(pose.position.z)}},
          {"rotation", {r(pose.rotation.x), r(pose.rotation.y), r(pose.rotation.z), r(pose.rotation.w)}}};
}
}  // namespace

int Simulate(const std::string& roomFile, const std::string& videoOut, const std::string& posesOut,
             std::ostream& err) {
  ar::sim::RoomScene scene;
  try {
    std::ifstream in(roomFile, std::ios::binary);
    if (!in) throw std::runtime_error("cannot be read");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto slash = roomFile.find_last_of('/');
    // The room reader is also given the file's folder: "rooms/a.json" gives "rooms", and a bare
    // "a.json" gives the current folder.
    scene = ar::sim::ReadRoomScene(text, slash == std::string::npos ? "." : roomFile.substr(0, slash));
  } catch (const std::exception& e) {
    err << "ar-track: " << roomFile << ": " << e.what() << "\n";
    return 2;
  }
  const std::size_t frames = ar::sim::SamplePath(scene.path, scene.framesPerSecond).size();
  ar::sim::DeviceSimulator camera;
  camera.SetRoomScene(scene);
  try {
    std::ofstream poses;
    if (!posesOut.empty()) {
      // Opened before anything is rendered, so a path that cannot be written fails at once and not
      // after the whole video.
      poses.open(posesOut, std::ios::binary | std::ios::trunc);
      if (!poses) throw std::runtime_error(posesOut + ": cannot be written");
    }
    media::QuietenLibraryLog();
    media::VideoWriter writer(videoOut, scene.width, scene.height,
                              static_cast<int>(std::lround(scene.framesPerSecond)));
    const ar::ViewInfo view{scene.fieldOfView,
                            static_cast<float>(scene.width) / static_cast<float>(scene.height)};
    ar::Image picture;
    for (std::size_t i = 0; i < frames; ++i) {
      // The frame has to begin before its image is drawn and its pose is read; that way the pose
      // line belongs to the picture just written. Its time is the index over the frame rate, so
      // frame 45 at 30 frames per second is at 1.5 seconds.
      camera.BeginFrame(static_cast<std::int64_t>(i), view);
      camera.DrawCameraImage(picture);
      writer.WriteFrame(ar::ToEngineImage(picture));
      if (poses.is_open())
        poses << PoseLine(static_cast<std::int64_t>(i), static_cast<double>(i) / scene.framesPerSecond,
                          camera.CameraPose())
                     .dump()
              << "\n";
      if ((i + 1) % 100 == 0) err << "ar-track: " << (i + 1) << " of " << frames << " frames\n";
    }
    writer.Finish();
    // A stream stays in its failed state, so this one check after the last frame also catches a
    // pose line that could not be written earlier.
    if (poses.is_open() && !poses.flush()) throw std::runtime_error(posesOut + ": cannot be written");
  } catch (const std::exception& e) {
    // The room was read: what fails now is the writing, which is work that failed, not bad input.
    err << "ar-track: " << e.what() << "\n";
    return 1;
  }
  const auto camera0 = camera.Camera();
  err << "ar-track: wrote " << frames << " frames of " << scene.width << "x" << scene.height << " at "
      << scene.framesPerSecond << " fps; vertical field of view " << scene.fieldOfView
      << " degrees (fx = fy = " << (camera0 ? camera0->focalLength.x : 0.0f) << ")\n";
  return 0;
}

namespace {
// The map could not be written: the work failed, where the other errors of a run are its input's.
struct MapNotWritten : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char* StatusName(vision::OdometryStatus status) {
  switch (status) {
    case vision::OdometryStatus::Tracking:
      return "Tracking";
    case vision::OdometryStatus::Limited:
      return "Limited";
    case vision::OdometryStatus::NotTracking:
      break;
  }
  return "NotTracking";
}
}  // namespace

int Odometry(const std::string& video, const OdometryOptions& options, std::ostream& out, std::ostream& err) {
  media::QuietenLibraryLog();
  // The map's bytes are read before the video is opened, so a missing map is reported without
  // decoding anything. They are parsed later, once the first frame has made it possible to set up
  // the odometry.
  std::vector<std::uint8_t> mapIn;
  if (!options.mapIn.empty()) {
    std::ifstream in(options.mapIn, std::ios::binary);
    if (!in) {
      err << "ar-track: " << options.mapIn << ": cannot be read\n";
      return 2;
    }
    mapIn.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Stays -1 until a frame is localized, and then keeps the index of the first such frame.
  std::int64_t localizedAt = -1;
  try {
    media::VideoDecoder decoder(video, assets::TextureFormat::RGB24);
    media::DecodedFrame frame;
    std::unique_ptr<vision::VisualOdometry> odometry;
    std::vector<double> milliseconds;
    int tracked = 0;
    int frames = 0;
    vision::YUpPose last;
    cv::Size size;
    const auto r = [](double v) { return std::round(v * 1e6) / 1e6; };
    armod::cli::ProgressLine progress("ar-track: ");
    const auto total = static_cast<std::size_t>(std::max<std::int64_t>(0, decoder.FrameCountHint()));
    while (decoder.ReadFrame(frame)) {
      const cv::Mat grey = GreyOf(frame.image);
      // Set up on the first frame because the default intrinsics need the image size. A given map
      // is loaded at the same point, before any frame is tracked.
      if (!odometry) {
        vision::Intrinsics k;
        if (options.intrinsics) {
          const auto& v = *options.intrinsics;
          k = {v[0], v[1], v[2], v[3]};
        } else {
          // Pixel centres at whole numbers: the image's middle lies at (size - 1) / 2.
          const double focal = grey.rows * 0.5 / std::tan(options.fieldOfView * CV_PI / 360.0);
          // The field of view is vertical and in degrees, and dividing by 360 halves it on the way
          // to radians. For a 640 by 480 frame and 60 degrees, the focal length is 240 / tan(30°),
          // about 415.7 pixels, and the centre is (319.5, 239.5).
          k = {focal, focal, (grey.cols - 1) * 0.5, (grey.rows - 1) * 0.5};
        }
        vision::OdometrySettings settings;
        settings.cameraHeight = options.cameraHeight;
        odometry = std::make_unique<vision::VisualOdometry>(k, settings);
        if (!options.mapIn.empty()) {
          try {
            odometry->LoadMap(mapIn);
          } catch (const vision::MapFileError& e) {
            // The file's name is added here; as a plain runtime_error it ends with status 2, like
            // other bad input.
            throw std::runtime_error(options.mapIn + ": " + e.what());
          }
        }
        size = grey.size();
      }
      // The intrinsics were made for the first frame's size and would not fit another, so a change
      // of size ends the run.
      if (grey.size() != size)
        throw std::runtime_error(video + ": the frames change size at frame " + std::to_string(frame.index));
      const auto start = std::chrono::steady_clock::now();
      const vision::OdometryFrame& result = odometry->Track(grey, frame.seconds);
      milliseconds.push_back(Milliseconds(start));
      ++frames;
      if (result.status == vision::OdometryStatus::Tracking) ++tracked;
      if (result.localized && localizedAt < 0) localizedAt = frame.index;
      // A frame without a pose leaves the earlier one in place, so its line repeats the last known
      // position and rotation. Readers need the status to tell a fresh pose from a repeated one.
      if (result.cameraToWorld) last = vision::ToYUp(*result.cameraToWorld);
      nlohmann::ordered_json planes = nlohmann::ordered_json::array();
      for (const vision::MapPlane& plane : odometry->Planes()) {
        // +Y up, as the poses.
        planes.push_back({{"normal", {r(plane.normal.x()), r(-plane.normal.y()), r(plane.normal.z())}},
                          {"offset", r(plane.offset)},
                          {"area", r(plane.area)}});
      }
      nlohmann::ordered_json line = {
          {"frame", frame.index},
          {"t", r(frame.seconds)},
          {"status", StatusName(result.status)},
          {"position", {r(last.position.x()), r(last.position.y()), r(last.position.z())}},
          {"rotation",
           {r(last.rotation.x()), r(last.rotation.y()), r(last.rotation.z()), r(last.rotation.w())}},
          {"points", odometry->PointCount()},
          {"planes", planes},
          {"localized", result.localized}};
      out << line.dump() << "\n";
      progress.Count(static_cast<std::size_t>(frames), std::max(total, static_cast<std::size_t>(frames)),
                     "frames");
    }
    // The progress line is cleared before the summary is written.
    progress.Clear();
    std::sort(milliseconds.begin(), milliseconds.end());
    // The median is the element at half the count, the upper of the middle two when the count is
    // even: for 3, 5, 8 and 9 ms it is 8. A video without frames still gets a summary, with a
    // start frame of -1 and zeros elsewhere.
    nlohmann::ordered_json summary = {
        {"summary", true},
        {"frames", frames},
        {"tracked", tracked},
        {"startFrame", odometry ? odometry->StartFrame() : -1},
        {"keyframes", odometry ? odometry->KeyframeCount() : 0},
        {"points", odometry ? odometry->PointCount() : 0},
        {"medianMs", milliseconds.empty() ? 0.0 : r(milliseconds[milliseconds.size() / 2])}};
    if (!options.mapIn.empty()) summary["localizedFrame"] = localizedAt;
    out << summary.dump() << "\n";
    // Without a single frame there is no odometry and so no map to save; the run then still
    // succeeds.
    if (!options.mapOut.empty() && odometry) {
      // Written beside and moved over, so a failed write leaves a map already there as it was.
      const std::vector<std::uint8_t> bytes = odometry->SaveMap();
      const std::string part = options.mapOut + ".part";
      {
        // The inner block closes the file before it is renamed.
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed open also shows here, since writing to an unopened stream does nothing and
        // leaves it in its failed state.
        if (!file.flush()) throw MapNotWritten(options.mapOut + ": cannot be written");
      }
      std::error_code error;
      std::filesystem::rename(part, options.mapOut, error);
      if (error) {
        // The rename's error has already been tested, so the variable is free for reuse, and the
        // outcome of removing the partial file is ignored.
        std::filesystem::remove(part, error);
        throw MapNotWritten(options.mapOut + ": cannot be written");
      }
    }
  } catch (const MapNotWritten& e) {
    err << "ar-track: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "ar-track: " << e.what() << "\n";
    return 2;
  }
  return 0;
}

}  // namespace artrack
