// ar-player: runs the AR module as a host would, headless, from a script or the built-in tour.

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "content/ar_config_data.h"
#include "include/armod/module.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/sim/camera_feed.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/json_record.h"
#include "platform/media/video_decoder.h"
#include "player_script.h"

namespace {

namespace fs = std::filesystem;

// This frame length goes to PlayerScript with or without --realtime. At 1/60 s, the waits' default
// of 600 frames covers 10 seconds of frame time.
constexpr float kFrameSeconds = 1.0f / 60.0f;

// Takes the first place that is set: XDG_DATA_HOME, HOME, then the temp folder. An empty variable
// counts as unset, or the path would become relative to the working directory. With only
// HOME=/home/u set, the result is /home/u/.local/share/ar-player.
std::string DefaultAppData() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return (fs::path(xdg) / "ar-player").string();
  if (const char* home = std::getenv("HOME"); home && *home) {
    return (fs::path(home) / ".local" / "share" / "ar-player").string();
  }
  return (fs::temp_directory_path() / "ar-player").string();
}

// Looks beside the folder that holds the executable: /opt/player/bin/ar-player gives
// /opt/player/shipped-data.
std::string DefaultShippedData(const char* argv0) {
  std::error_code error;
  // The link names the real executable even when the program was found through PATH and argv[0] is
  // a bare name. argv[0] serves where the link cannot be read.
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) self = fs::absolute(argv0);
  return (self.parent_path().parent_path() / "shipped-data").string();
}

// The models of the configuration the module will read, for the tour.
bool TourModels(const std::string& appData, const std::string& shippedData, std::vector<std::string>& names,
                std::vector<bool>& locked) {
  // App data comes first, so content the host has put there wins over the shipped one. A file that
  // does not open, or reads as no configuration, passes the search on; one that throws while being
  // read ends it with false, without falling back.
  for (const fs::path& path :
       {fs::path(appData) / "ar_files" / "mivoArConfig.json", fs::path(shippedData) / "mivoArConfig.json"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      auto config = engine::JsonRead<ArConfigData>(text);
      if (!config) continue;
      // Both lists grow together, so index i means the same model in each. A configuration without
      // models still counts as found and leaves them empty.
      for (const ArModel& m : config->models.value_or(std::vector<ArModel>())) {
        names.push_back(m.modelName);
        locked.push_back(m.isLock);
      }
      return true;
    } catch (const std::exception& e) {
      std::cerr << "ar-player: " << path.string() << ": " << e.what() << "\n";
      return false;
    }
  }
  return false;
}

}  // namespace

// Options, folders, script source and log file are checked before the module is built, so a bad
// command line ends with status 2 without starting the engine.
int main(int argc, char** argv) {
  CLI::App app{
      "ar-player: runs the AR module as the host app would, headless: host messages from a script,\n"
      "a simulated camera, and the engine log on standard output.\n\n"
      "Script commands, one a line ('#' starts a comment; TEXT, NAME, PATH are the rest of the line):\n"
      "  StartAR | CloseAR | ReloadAllModels | CameraRecording   host messages to \"NativeMessageBridge\"\n"
      "  ModelChanged NAME | SaveToAlbom PATH                    host messages with an argument\n"
      "  show NAME | hide NAME      put the picture of that picture-source name in front of the camera, or "
      "take it away\n"
      "  tap X Y                    one finger at pixel X Y (origin lower left), down one frame, up the "
      "next\n"
      "  click X Y                  the primary mouse button at X Y for one frame\n"
      "  frames N                   run N frames\n"
      "  wait-log [-n N] TEXT       run frames until a log line after the last match contains TEXT (fail "
      "after N, default 600)\n"
      "  wait-load [-n N] NAME      run frames until the next model load is reported; fail at once when "
      "NAME failed to load\n"
      "show and hide warn when no image target uses the picture; the run goes on.\n"
      "Every command but frames and the waits runs one frame after itself (tap two).\n"
      "Without --script, a built-in tour of the content runs.\n"
      "Exit status: 0 the script ran to its end, 1 a wait failed, 2 a bad command line or script."};
  std::string appData = DefaultAppData();
  std::string shippedData = DefaultShippedData(argv[0]);
  std::string platform = "desktop";
  std::string scriptPath;
  std::string screen = "1080x1920";
  std::string logPath;
  bool realtime = false;
  bool debugOverlay = false;
  // capture_default_str copies the variable's present value into the help text, so defaults must
  // be assigned before the options are added.
  app.add_option("--app-data", appData, "the app data folder the host fills")->capture_default_str();
  app.add_option("--shipped-data", shippedData, "the shipped data folder")->capture_default_str();
  app.add_option("--platform", platform, "desktop, editor, android or ios")
      ->check(CLI::IsMember({"desktop", "editor", "android", "ios"}))
      ->capture_default_str();
  app.add_option("--script", scriptPath, "a script file, or - for standard input");
  app.add_option("--screen", screen, "screen size WxH in pixels")->capture_default_str();
  app.add_option("--log", logPath, "also write the engine log to this file");
  app.add_flag("--debug-overlay", debugOverlay,
               "the log overlay in the AR scene: log lines on screen and a log file in the app data folder");
  std::string cameraVideo;
  float cameraFov = 60;
  std::string cameraVideoEnd = "last";
  std::string tracker = "vision";
  app.add_option("--camera-video", cameraVideo,
                 "play this video file as the device camera, one frame a frame; pictures are then recognised "
                 "in it and show/hide do nothing");
  app.add_option("--camera-fov", cameraFov, "the camera video's vertical field of view in degrees")
      ->check(CLI::Range(1.0f, 179.0f))
      ->capture_default_str();
  app.add_option(
         "--camera-video-end", cameraVideoEnd,
         "at the video's end: last (its last frame stays) or stop (the camera stops, so every picture "
         "is lost); the script runs on either way")
      ->check(CLI::IsMember({"last", "stop"}))
      ->capture_default_str();
  app.add_option("--tracker", tracker,
                 "vision (recognise pictures in the camera picture) or oracle (the simulator says what is in "
                 "view; not with --camera-video)")
      ->check(CLI::IsMember({"vision", "oracle"}))
      ->capture_default_str();
  app.add_flag("--realtime", realtime,
               "pace frames at 60 a second instead of running them as fast as possible");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 throws for --help too. exit prints the help or the error and returns 0 for help; its
    // other codes are folded into 2, the status the help text promises.
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (!cameraVideo.empty() && tracker == "oracle") {
    std::cerr << "ar-player: --tracker oracle needs the simulated camera; a camera video has no oracle\n";
    return 2;
  }
  std::unique_ptr<ar::sim::CameraFeed> feed;
  if (!cameraVideo.empty()) {
    media::QuietenLibraryLog();
    try {
      feed = std::make_unique<ar::sim::VideoFileFeed>(cameraVideo);
    } catch (const std::exception& e) {
      std::cerr << "ar-player: cannot play the camera video: " << e.what() << "\n";
      return 2;
    }
  }

  int width = 0, height = 0;
  // Both numbers must be read: 1080x1920 gives 2, while 1080 alone gives 1 and is refused. The
  // size is settled before the script because the tour is built from it.
  if (std::sscanf(screen.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
      width > 16384 || height > 16384) {
    std::cerr << "ar-player: --screen takes WxH, such as 1080x1920\n";
    return 2;
  }
  // android passes the option check and is refused here with the reason. From here on platform is
  // desktop, editor or ios, which the choice of config.platform relies on.
  if (platform == "android") {
    std::cerr << "ar-player: the android platform needs a Java VM with the host's classes, which this player "
                 "does not "
                 "start; use desktop, editor or ios\n";
    return 2;
  }
  std::error_code error;
  fs::create_directories(appData, error);
  if (error) {
    std::cerr << "ar-player: cannot create the app data folder " << appData << ": " << error.message()
              << "\n";
    return 2;
  }
  if (!fs::is_directory(shippedData)) {
    std::cerr << "ar-player: no shipped data folder at " << shippedData << "\n";
    return 2;
  }

  std::vector<std::string> script;
  if (scriptPath == "-") {
    script = armod::PlayerScript::ReadLines(std::cin);
  } else if (!scriptPath.empty()) {
    std::ifstream in(scriptPath);
    if (!in) {
      std::cerr << "ar-player: cannot read the script " << scriptPath << "\n";
      return 2;
    }
    script = armod::PlayerScript::ReadLines(in);
  } else {
    std::vector<std::string> names;
    std::vector<bool> locked;
    if (!TourModels(appData, shippedData, names, locked)) {
      std::cerr << "ar-player: no content configuration to tour in " << appData << " or " << shippedData
                << "\n";
      return 2;
    }
    script = armod::TourScript(names, locked, width, height);
  }

  std::ofstream logFile;
  if (!logPath.empty()) {
    // Append mode keeps the lines of earlier runs.
    logFile.open(logPath, std::ios::app);
    if (!logFile) {
      std::cerr << "ar-player: cannot write the log file " << logPath << "\n";
      return 2;
    }
  }

  armod::Config config;
  config.appDataFolder = appData;
  config.shippedDataFolder = shippedData;
  config.platform = platform == "editor" ? armod::Platform::Editor
                    : platform == "ios"  ? armod::Platform::Ios
                                         : armod::Platform::Desktop;
  config.screenWidth = width;
  config.screenHeight = height;
  config.debugOverlay = debugOverlay;

  // The log sink refers to linesMutex, lines and logFile. All three are declared before module, so
  // they are destroyed after it and a line logged during teardown still finds them.
  std::mutex linesMutex;
  std::vector<std::string> lines;
  std::unique_ptr<armod::Module> module;
  try {
    module = std::make_unique<armod::Module>(config);
  } catch (const std::exception& e) {
    std::cerr << "ar-player: " << e.what() << "\n";
    return 2;
  }
  ar::ArSystem::Of(module->Engine())
      .SetTrackingMode(tracker == "oracle" ? ar::ImageTrackingMode::Oracle : ar::ImageTrackingMode::Vision);
  // The simulator takes over the feed, so feed is null afterwards. The last argument is true when
  // the camera stops at the video's end and false when the last frame stays.
  if (feed) module->Simulator().SetCameraFeed(std::move(feed), cameraFov, cameraVideoEnd == "stop");
  // The log calls the sink on the thread that wrote the message, so the mutex guards lines and the
  // streams. The sink must not log to the engine itself: std::mutex is not recursive, and a second
  // lock on the same thread would hang. Warnings and errors go to both streams, so standard output
  // holds the full log.
  module->Engine().GetLog().SetSink([&](engine::LogLevel level, const std::string& text) {
    std::lock_guard lock(linesMutex);
    lines.push_back(text);
    std::cout << text << "\n";
    if (level != engine::LogLevel::Info)
      std::cerr << "[" << engine::LogLevelName(level) << "] " << text << "\n";
    if (logFile) logFile << text << "\n";
  });

  // Searches the log for the player's waits and gives the index of the first line at or after from
  // that contains text, or nothing. With lines "a", "b", "a" and from 1, a search for "a" gives 2.
  // Indexes stay valid between calls because lines only grows.
  armod::PlayerScript player(*module, kFrameSeconds, realtime,
                             [&](std::size_t from, const std::string& text) {
                               std::lock_guard lock(linesMutex);
                               for (std::size_t i = from; i < lines.size(); ++i) {
                                 if (lines[i].find(text) != std::string::npos)
                                   return std::optional<std::size_t>(i);
                               }
                               return std::optional<std::size_t>();
                             });
  const armod::ScriptResult result = player.Run(script);
  // Destroyed before the flush and the closing message, so lines logged during teardown come out
  // first. player was given a reference to the module and must not run again after this; result is
  // a separate value and stays usable.
  module.reset();
  std::cout.flush();
  if (result.status != armod::ScriptResult::Finished) {
    std::cerr << "ar-player: " << result.message << "\n";
  } else {
    std::cerr << "ar-player: ran " << result.frames << " frames\n";
  }
  // The status numbers double as the exit status, so they must keep to the 0, 1 and 2 of the help
  // text.
  return static_cast<int>(result.status);
}
