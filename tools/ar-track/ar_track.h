#pragma once
// The commands of the ar-track tool, apart from its command line, so they can be called directly.

#include <array>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace artrack {

// A target given as NAME=PICTURE.
struct TargetArgument {
  std::string name;
  std::string picture;
};
// Parses NAME=PICTURE; false when either side is empty.
bool ParseTarget(const std::string& text, TargetArgument& target);

// The key of a line's time: the milliseconds recognition took over the image or frame, run on one thread.
constexpr const char* kFrameTimeKey = "oneThreadMs";

// Each returns the process exit status: 0 when it ran, 2 with the reason on `err` for an unreadable file,
// 1 when an output cannot be written. One JSON line per image (detect) or per video frame (track) goes to
// `out`: the targets found, each with its corners and its "inliers" (detect) or "followedPoints" (track),
// and the time. Track with `overlay` also writes the video there with what it found drawn over each frame.
// Long work shows its progress on standard error when that is a terminal.
int Detect(const std::vector<TargetArgument>& targets, const std::vector<std::string>& images,
           std::ostream& out, std::ostream& err);
int Track(const std::vector<TargetArgument>& targets, const std::string& video, std::ostream& out,
          std::ostream& err, const std::string& overlay = "");

// Draws the camera path of a room file (see ReadRoomScene) as a video at `videoOut`, and with `posesOut`
// not empty writes the camera's true pose of every frame there as JSON lines
// {"frame":N,"t":SECONDS,"position":[X,Y,Z],"rotation":[QX,QY,QZ,QW]} (camera to world, +Z ahead, +Y up).
// Progress and the camera's intrinsics go to `err`. Returns 0, or 2 with the reason on `err`.
int Simulate(const std::string& roomFile, const std::string& videoOut, const std::string& posesOut,
             std::ostream& err);

// How the camera of a video is calibrated (a vertical field of view, or pinhole intrinsics in pixels), and
// the maps read and written.
struct OdometryOptions {
  double fieldOfView = 60;
  std::optional<std::array<double, 4>> intrinsics;  // fx, fy, cx, cy
  // The camera's height over the floor when the floor is first found, which sets the scale; 0: none.
  double cameraHeight = 1.4;
  std::string mapIn;   // a map to localise in; poses are in its world from the first localised frame on
  std::string mapOut;  // where the map is written at the end
};
// Runs motion tracking over a video and writes one JSON line a frame:
// {"frame","t","status","position","rotation","points","planes","localized"}, the camera's pose in the map's
// world (camera to world, +Z ahead, +Y up), then {"summary":true,...}. Returns 0, or 2 with the reason.
int Odometry(const std::string& video, const OdometryOptions& options, std::ostream& out, std::ostream& err);

}  // namespace artrack
