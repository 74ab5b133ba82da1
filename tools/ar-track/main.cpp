// ar-track: runs the module's picture recognition on images and videos and prints what it finds.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "platform/vision/intrinsics_text.h"
#include "tools/ar-track/ar_track.h"
#include "tools/cli/command_line.h"

// Declares four subcommands on one CLI11 app, parses the command line, then hands over to the
// artrack function of the subcommand given, whose return value becomes the exit status. The
// options are bound to the local variables by reference, so these must live until Parse has run
// and hold the user's values only after it.
int main(int argc, char** argv) {
  const std::string statusHelp =
      armod::cli::ExitStatusHelp("the work failed (an output that cannot be written)");
  CLI::App app{
      "ar-track: finds target pictures in images and follows them through videos, as the AR module does.\n"
      "Prints one JSON line per image or frame: the targets found, each with its four corners in image\n"
      "pixels (the picture's top-left, top-right, bottom-right and bottom-left; (0, 0) is the image's\n"
      "top-left corner) and its \"inliers\" (detect: the matches that fit the picture) or "
      "\"followedPoints\"\n"
      "(track: the picture's points followed into the frame), and \"" +
      std::string(artrack::kFrameTimeKey) +
      "\": the milliseconds recognition took over that image or\n"
      "frame, run on one thread.\n" +
      statusHelp};
  armod::cli::AddVersionFlag(app, "ar-track");
  // Exactly one subcommand must be given. The dispatch at the end relies on this: what is not
  // odometry, simulate or detect there can only be track.
  app.require_subcommand(1);
  // Bound by both detect and track. Only one of them can run, so the two never mix their targets.
  std::vector<std::string> targetTexts;
  std::vector<std::string> images;
  std::string video;
  auto* detect = app.add_subcommand("detect", "Find the targets in each image");
  // Each --target takes a single value. A vector option would otherwise go on taking what follows
  // it: in "detect --target logo=logo.png shot.png" the picture shot.png has to be left for IMAGE.
  detect->add_option("--target", targetTexts, "A target as NAME=PICTURE (PNG or JPEG); repeat for more")
      ->required()
      ->allow_extra_args(false);
  detect->add_option("IMAGE", images, "The images to search (PNG or JPEG)")->required();
  auto* track = app.add_subcommand("track", "Find and follow the targets through a video, frame by frame");
  track->add_option("--target", targetTexts, "A target as NAME=PICTURE (PNG or JPEG); repeat for more")
      ->required()
      ->allow_extra_args(false);
  track->add_option("--video", video, "The video file")->required();
  std::string overlay;
  track
      ->add_option("--overlay", overlay,
                   "Also write the video here (.mp4, .avi, .mkv) with each followed picture drawn over its "
                   "frames: its quad (a dot at its top-left corner), #ID NAME and its followed points")
      ->type_name("OUT.mp4");
  std::string room, videoOut, posesOut;
  auto* simulate = app.add_subcommand(
      "simulate",
      "Draw a camera moving through a textured room as a video, with its true poses.\n"
      "ROOM.json holds: \"room\": {\"size\": [W, H, D] (metres; the floor at y = 0 from (0, 0, 0) to (W, 0, "
      "D)),\n"
      "\"floor\", \"ceiling\", \"north\" (z = D), \"south\", \"east\" (x = W), \"west\": picture paths or "
      "null},\n"
      "\"tables\": [{\"low\": [X, Y, Z], \"high\": [X, Y, Z], \"top\": PICTURE, \"sides\": PICTURE}],\n"
      "\"camera\": {\"width\", \"height\", \"fov\" (vertical degrees), \"fps\", \"noise\", \"blur\", "
      "\"jpeg\"},\n"
      "\"path\": [{\"t\": SECONDS, \"position\": [X, Y, Z], \"lookAt\": [X, Y, Z]}, ...] (a smooth curve "
      "through them).\n"
      "Picture paths are relative to the room file.");
  simulate->add_option("ROOM", room, "The room file (JSON)")->required();
  simulate->add_option("-o,--output", videoOut, "The video to write (.mp4, .avi, .mkv)")->required();
  // Not required: when it is left out, posesOut stays empty and Simulate writes no poses.
  simulate->add_option("--poses", posesOut,
                       "Where to write the true camera pose of each frame, as JSON lines "
                       "{frame, t, position, rotation}: camera to world, +Z ahead, +Y up");
  std::string odometryVideo, intrinsicsText;
  // An option that is not given leaves its field alone, so the defaults of the struct hold, such
  // as a field of view of 60 and a camera height of 1.4.
  artrack::OdometryOptions options;
  auto* odometry = app.add_subcommand(
      "odometry",
      "Track the camera's motion through a video from its pixels alone and print one JSON line a frame:\n"
      "{\"frame\", \"t\", \"status\": NotTracking|Limited|Tracking, \"position\": [X, Y, Z], \"rotation\": "
      "[QX, QY, QZ, QW],\n"
      "\"points\", \"planes\", \"localized\"}: the camera's pose (camera to world, +Z ahead, +Y up) in the "
      "map's world,\n"
      "whose origin is where the map started; once the floor is found the world turns so +Y is up and\n"
      "takes metres from --camera-height (before, its unit is the first points' median depth). Planes are\n"
      "the horizontal and vertical ones found, {\"normal\", \"offset\" (normal . x = offset), \"area\"}; "
      "then\n"
      "{\"summary\": true, \"frames\", \"tracked\", \"startFrame\", \"keyframes\", \"points\", "
      "\"medianMs\"} (and \"localizedFrame\" with --map-in).");
  odometry->add_option("VIDEO", odometryVideo, "The video file")->required();
  // Kept in a variable because --intrinsics has to name the option it excludes.
  auto* fov = odometry
                  ->add_option("--fov", options.fieldOfView,
                               "The camera's vertical field of view in degrees (default 60)")
                  ->check(CLI::Range(1.0, 170.0));
  // Read as plain text here and turned into numbers after parsing. Giving it together with --fov
  // is a parse error, so a video never gets two calibrations.
  odometry->add_option("--intrinsics", intrinsicsText, "The camera's intrinsics in pixels, FX,FY,CX,CY")
      ->excludes(fov);
  odometry
      ->add_option("--camera-height", options.cameraHeight,
                   "The camera's height over the floor in metres when the floor is first found, which gives "
                   "the map its scale (default 1.4; 0: the map keeps its own unit)")
      ->check(CLI::Range(0.0, 100.0));
  odometry->add_option("--map-in", options.mapIn,
                       "A map (written by --map-out) to localise in: poses are in its world from the first "
                       "localised frame on (\"localized\": true)");
  odometry->add_option("--map-out", options.mapOut, "Where to write the map at the end");
  // An empty filter lists every declared subcommand, while the overload without an argument lists
  // just those parsed, which are none yet. The loop has to come after the last add_subcommand, or
  // a later one would lack the footer.
  for (CLI::App* command : app.get_subcommands({})) command->footer(statusHelp);
  if (const auto status = armod::cli::Parse(app, argc, argv)) return *status;
  if (*odometry) {
    // Without this text options.intrinsics stays unset, which leaves fieldOfView as the
    // calibration.
    if (!intrinsicsText.empty()) {
      const std::optional<std::array<double, 4>> k = vision::ParseIntrinsicsText(intrinsicsText);
      if (!k) {
        std::cerr << "ar-track: --intrinsics takes FX,FY,CX,CY with positive focal lengths, got '"
                  << intrinsicsText << "'\n";
        return 2;
      }
      options.intrinsics = *k;
    }
    return artrack::Odometry(odometryVideo, options, std::cout, std::cerr);
  }
  if (*simulate) return artrack::Simulate(room, videoOut, posesOut, std::cerr);
  std::vector<artrack::TargetArgument> targets;
  // All targets are parsed before Detect or Track starts, so a malformed one ends the run with no
  // JSON printed. "logo=" is refused for its empty picture side.
  for (const std::string& text : targetTexts) {
    artrack::TargetArgument t;
    if (!artrack::ParseTarget(text, t)) {
      std::cerr << "ar-track: --target takes NAME=PICTURE, got '" << text << "'\n";
      return 2;
    }
    targets.push_back(t);
  }
  if (*detect) return artrack::Detect(targets, images, std::cout, std::cerr);
  // Reached by elimination, so a new subcommand needs its own branch above, or it would run Track
  // with an empty video path.
  return artrack::Track(targets, video, std::cout, std::cerr, overlay);
}
