// ar-player: runs the AR module as a host would, headless or in a window, from a script or the built-in tour.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/include/armod/module.h"
#include "app/include/armod/simulated_device.h"
#include "content/ar_config_data.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/camera_motion_tracking.h"
#include "platform/ar/service_client.h"
#include "platform/ar/sim/camera_feed.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/engine.h"
#include "platform/engine/json_record.h"
#include "platform/media/video_decoder.h"
#include "platform/vision/intrinsics_text.h"
#include "tools/ar-player/player_frames.h"
#include "tools/ar-player/player_script.h"
#include "tools/ar-player/player_window.h"
#include "tools/cli/command_line.h"

namespace {

namespace fs = std::filesystem;

// The step goes to the player as its seconds per frame, so 600 frames stand for 10 seconds of
// engine time however fast the machine runs them.
constexpr float kFrameSeconds = 1.0f / 60.0f;

// The stop signal (SIGINT, SIGTERM) that arrived, or 0; the run ends at the next frame boundary.
volatile std::sig_atomic_t gStopSignal = 0;

// A signal handler may do very little, so this one only stores the number. The frame hook and main
// read it later, at points where log lines and files can be written out in order.
extern "C" void OnStopSignal(int signal) {
  gStopSignal = signal;
}

// main calls this only after the options, the script and the content configuration have been read.
// Until then the signals keep their default action, so Ctrl+C still ends a player that waits for a
// script on standard input.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The action is zeroed and its mask empty, so no other signal is held back while the handler
  // runs, and both signals share one handler that tells them apart by number.
  for (int signal : {SIGINT, SIGTERM}) sigaction(signal, &action, nullptr);
}

// An output file of the run: a write that fails (a full disk) is remembered with its reason, so the run
// can say so and end with status 1 instead of leaving an empty file behind in silence.
struct OutputFile {
  // The fields are filled in this order by brace initialisation in main. This one only names the
  // file in messages, such as "log file".
  const char* what;
  // Empty when the option was not given. Open then succeeds without opening anything, and the
  // stream stays closed, which is how the rest of main tells that this output is off.
  std::string path;
  std::ofstream stream;
  // Empty as long as nothing is known to be lost. The first reason stays, since Flush does nothing
  // more once this is set.
  std::string failure;

  // False, with a message on standard error, when the file cannot be opened.
  bool Open(std::ios::openmode mode) {
    // An output nobody asked for is no failure, so main can open all four files in one condition.
    if (path.empty()) return true;
    stream.open(path, mode);
    if (stream) return true;
    std::cerr << "ar-player: cannot write the " << what << " " << path << "\n";
    return false;
  }
  void Flush() {
    if (!stream.is_open() || !failure.empty()) return;
    // A write that failed in someone else's flush is tried again here, to learn why.
    stream.clear();
    // errno keeps the value of whatever failed last anywhere in the process. Zeroing it here makes
    // a value found after the flush belong to this flush, and a zero then means the stream failed
    // without a system reason.
    errno = 0;
    stream.flush();
    if (!stream) failure = errno != 0 ? std::strerror(errno) : "the write failed";
  }
  // Flushes and closes; false, with a message on standard error, when anything written was lost.
  bool Close() {
    // Flushing first gives a failed write the chance to record its system reason; the close below
    // can only add a general one. For a file that was never opened both steps do nothing and the
    // result is true.
    Flush();
    if (stream.is_open()) {
      stream.close();
      if (!stream && failure.empty()) failure = "closing it failed";
    }
    if (failure.empty()) return true;
    std::cerr << "ar-player: cannot write the " << what << " " << path << ": " << failure << "\n";
    return false;
  }
};

// The result is only a default for --app-data; main creates the folder. A variable that is set but
// empty counts as unset, as otherwise the path would become relative to the working folder.
// XDG_DATA_HOME=/data gives /data/ar-player.
std::string DefaultAppData() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return (fs::path(xdg) / "ar-player").string();
  if (const char* home = std::getenv("HOME"); home && *home) {
    return (fs::path(home) / ".local" / "share" / "ar-player").string();
  }
  return (fs::temp_directory_path() / "ar-player").string();
}

// The sample content beside the program: PREFIX/share/armod/shipped-data for an installed player
// (PREFIX/bin/ar-player), BUILD/shipped-data in a build folder (BUILD/tools/ar-player/ar-player).
std::string DefaultShippedData(const char* argv0) {
  // The link names the running program itself, even when the shell found it through PATH and
  // argv[0] is a bare name. Only when the link cannot be read is argv[0] taken, relative to the
  // working folder.
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) self = fs::absolute(argv0);
  const fs::path folder = self.parent_path();
  // From /usr/local/bin/ar-player this is /usr/local/share/armod/shipped-data. The build layout
  // below goes up one folder more, because the program sits two levels under the build folder
  // there.
  const fs::path installed = folder.parent_path() / "share" / "armod" / "shipped-data";
  const fs::path built = folder.parent_path().parent_path() / "shipped-data";
  // The build folder is chosen only when the installed one is missing. With neither present the
  // installed path is returned all the same, and main's check for the folder then names it in its
  // message.
  if (!fs::is_directory(installed, error) && fs::is_directory(built, error)) return built.string();
  return installed.string();
}

// The models of the configuration the module will read, for the tour.
bool TourModels(const std::string& appData, const std::string& shippedData, std::vector<std::string>& names,
                std::vector<bool>& locked) {
  // The app data folder comes first and the shipped configuration is the fallback, so the first
  // file that can be read decides. The two lists are appended to in step: locked[i] belongs to
  // names[i].
  for (const fs::path& path :
       {fs::path(appData) / "ar_files" / "mivoArConfig.json", fs::path(shippedData) / "mivoArConfig.json"}) {
    std::ifstream in(path);
    if (!in) continue;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      auto config = engine::JsonRead<ArConfigData>(text);
      // A file that yields no configuration is passed over like a missing one, whereas an
      // exception from reading it ends the search with false. A broken file in the app data folder
      // is thus reported and not hidden by the shipped one.
      if (!config) continue;
      // A configuration without a models entry counts as an empty list and still gives true, so
      // the tour can be built with no names at all.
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

// "YYYY-MM-DDTHH:MM[:SS]" in the process time zone.
std::optional<std::chrono::system_clock::time_point> ParseLocalTime(const std::string& text) {
  std::tm tm{};
  char tail = 0;
  // The last conversion catches anything after the seconds: a clean long form gives 6 fields and
  // one with a trailing character gives 7, which is refused. "2024-05-01T09:30" stops after the
  // minutes with 5.
  int fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                           &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &tail);
  const bool withSeconds = fields == 6;
  if (fields == 5) {
    // Five fields from the first scan do not say what follows the minutes, so the text is scanned
    // again with the catch-all right behind them. "2024-05-01T09:30Z" now gives 6 and is refused,
    // as is a text ending in a lone colon.
    fields = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                         &tm.tm_hour, &tm.tm_min, &tail);
    tm.tm_sec = 0;
  }
  if (!withSeconds && fields != 5) return std::nullopt;
  // The scan accepts numbers with fewer digits than their width, so "2024-5-1T9:30" gets this far.
  // The length, 19 with seconds and 16 without, demands the padded form.
  if (text.size() != (withSeconds ? 19u : 16u)) return std::nullopt;
  // The copy must be taken before the year and month are shifted to the ranges mktime expects,
  // because the comparison below adds 1900 and 1 back to what mktime left and compares with the
  // numbers as typed.
  const std::tm wanted = tm;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // A negative value makes mktime work out itself whether daylight saving time applies on that
  // date. The zero from the initialisation would claim standard time and shift summer times by the
  // difference.
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  // mktime moves days and hours that do not exist (30 February, 25:00) on; a real date reads back the same.
  if (seconds == static_cast<std::time_t>(-1) || tm.tm_year + 1900 != wanted.tm_year ||
      tm.tm_mon + 1 != wanted.tm_mon || tm.tm_mday != wanted.tm_mday || tm.tm_hour != wanted.tm_hour ||
      tm.tm_min != wanted.tm_min || tm.tm_sec != wanted.tm_sec) {
    return std::nullopt;
  }
  return std::chrono::system_clock::from_time_t(seconds);
}

}  // namespace

// The run goes in stages whose order matters: options are checked and inputs read, output files
// opened, the module built, the log connected, the script run, then window, module and files
// closed in turn. Whatever stops the run before its first scripted frame returns 2. The lambdas
// below capture locals of this function by reference, so those locals have to outlive the module
// that calls them.
int main(int argc, char** argv) {
  CLI::App app{
      "ar-player: runs the AR module as the host app would, headless or in a window: host messages and a\n"
      "user's touches from a script, a simulated camera, the engine log on standard output, every frame\n"
      "drawn.\n\n"
      "Script commands, one a line ('#' starts a comment line). TEXT is the rest of the line, where \\n, "
      "\\t\n"
      "and \\\\ are a line break, a tab and a backslash. A PATH is names joined by '/', the first searched\n"
      "through every object, each later one among the descendants of the match before; #N is the N-th\n"
      "child, =TEXT the first child with that UI text. A word with spaces goes in double quotes, and a\n"
      "backslash takes the next character as it is. A POINT is X Y in pixels (origin lower left) or\n"
      "@PATH[:DX,DY], the centre of a UI element or the object's place on screen, moved DX, DY.\n" +
      armod::PlayerScript::CommandHelp() +
      "Commands that touch, type or send run frames as said; checks and sim commands run none.\n"
      "show and hide warn when no image target uses the picture; the run goes on.\n"
      "Waits give up after N frames (-n N, default 600; -n 0 looks at the present frame only).\n"
      "Without --script, a built-in tour of the content runs; it ends with a snapshot in the temporary\n"
      "folder, its path on standard error.\n" +
      armod::cli::ExitStatusHelp(
          "a check or wait of the script failed, or an output file cannot be written") +
      "\nA run that SIGINT or SIGTERM stops ends with 128 and the signal's number (130, 143)."};
  armod::cli::AddVersionFlag(app, "ar-player");
  // Both folders are computed before the options are declared, because capture_default_str puts
  // the value the variable has at that moment into the help text.
  std::string appData = DefaultAppData();
  std::string shippedData = DefaultShippedData(argv[0]);
  std::string platform = "desktop";
  std::string scriptPath;
  std::string screen = "1080x1920";
  std::string logPath;
  std::string sceneName;
  std::string clockText;
  std::string popupsPath;
  std::string inspectPath;
  int androidApi = engine::PlatformInfo::kDefaultAndroidApiLevel;
  bool realtime = false;
  bool debugOverlay = false;
  bool noRender = false;
  bool window = false;
  bool exitAtEnd = false;
  bool logTime = false;
  std::string framesOut;
  int framesOutEvery = 1;
  std::string frameStatsPath;
  std::string cloudUrl;
  std::string cloudKeyFile;
  std::string mapServiceUrl;
  std::string mapKeyFile;
  app.add_option("--app-data", appData, "the app data folder the host fills")->capture_default_str();
  app.add_option("--shipped-data", shippedData, "the shipped data folder")->capture_default_str();
  app.add_option("--platform", platform, "desktop, editor, android (with --scene only) or ios")
      ->check(CLI::IsMember({"desktop", "editor", "android", "ios"}))
      ->capture_default_str();
  app.add_option("--android-api", androidApi, "the simulated Android API level, with --platform android")
      ->check(CLI::Range(1, 1000))
      ->capture_default_str();
  app.add_option("--scene", sceneName,
                 "start in the scene of this build-list name instead of the closed scene");
  app.add_option("--script", scriptPath, "a script file, or - for standard input");
  app.add_option("--screen", screen, "screen size WxH in pixels")->capture_default_str();
  app.add_option("--clock", clockText,
                 "the local clock starts at YYYY-MM-DDTHH:MM[:SS] (local time) and advances with the frames");
  app.add_option("--popups", popupsPath, "write every queued popup message to this file, one JSON line each");
  app.add_option("--inspect", inspectPath, "where inspect writes (default standard error)");
  app.add_option("--log", logPath, "also write the engine log to this file");
  app.add_flag("--debug-overlay", debugOverlay,
               "the log overlay in the AR scene: log lines on screen and a log file in the app data folder");
  std::string cameraVideo;
  std::string cameraDevice;
  float cameraFov = 60;
  std::string cameraVideoEnd = "last";
  std::string tracker = "vision";
  std::string motion = "camera";
  std::string cameraIntrinsics;
  double cameraHeight = 1.4;
  app.add_option("--camera-video", cameraVideo,
                 "play this video file as the device camera at its own rate; pictures are then recognised "
                 "in it and show/hide do nothing");
  app.add_option("--camera-device", cameraDevice,
                 "read this V4L2 webcam (such as /dev/video0) as the device camera, like --camera-video; a "
                 "device that cannot be opened ends the run with status 2 and the reason")
      ->excludes("--camera-video");
  app.add_option("--camera-fov", cameraFov,
                 "the camera video's or device's vertical field of view in degrees")
      ->check(CLI::Range(1.0f, 179.0f))
      ->capture_default_str();
  app.add_option("--camera-intrinsics", cameraIntrinsics,
                 "the camera video's or device's intrinsics in pixels, FX,FY,CX,CY, for motion tracking "
                 "(instead of --camera-fov)");
  app.add_option("--motion", motion,
                 "with --camera-video or --camera-device: camera (the camera's motion, the world tracking "
                 "status and the floor come from motion tracking on its pictures) or sim (the simulated "
                 "world's, as without a camera)")
      ->check(CLI::IsMember({"camera", "sim"}))
      ->capture_default_str();
  app.add_option("--camera-height", cameraHeight,
                 "with --motion camera: the camera's height over the floor in metres when the floor is first "
                 "found, which gives the world its scale")
      ->check(CLI::Range(0.0, 100.0))
      ->capture_default_str();
  app.add_option(
         "--camera-video-end", cameraVideoEnd,
         "at the video's end: last (its last frame stays) or stop (the camera stops, so every picture "
         "is lost); the script runs on either way")
      ->check(CLI::IsMember({"last", "stop"}))
      ->capture_default_str();
  app.add_option("--tracker", tracker,
                 "vision (recognise pictures in the camera picture) or oracle (the simulator says what is in "
                 "view; not with --camera-video or --camera-device)")
      ->check(CLI::IsMember({"vision", "oracle"}))
      ->capture_default_str();
  app.add_flag("--realtime", realtime,
               "pace frames at 60 a second instead of running them as fast as possible (where each "
               "frame first waits for the module's work on other threads, so a script sees the same "
               "frames on a busy machine)");
  app.add_flag("--no-render", noRender, "run the engine without drawing (logic only, and faster)");
  app.add_flag(
      "--window", window,
      "show the frames in a window paced at 60 a second, with mouse and keys (below); it stays open "
      "after the script or tour until it is closed or the user quits (see --exit); with --scene and no "
      "--script the scene is there to explore");
  app.add_flag("--exit", exitAtEnd,
               "with --window and --script, end the run at the script's end instead of keeping the window "
               "open");
  app.add_flag("--log-time", logTime,
               "start each log line with the engine's frame number and time, as [frame N, T s]");
  app.add_option("--frames-out", framesOut, "write the drawn frames as PNG files into this folder");
  app.add_option("--frames-out-every", framesOutEvery,
                 "with --frames-out, only every Nth frame from the first")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--frame-stats", frameStatsPath,
                 "write each frame's main-thread CPU and wall time to this file, one JSON line a frame "
                 "(frames that build a scene marked \"scene_build\"), and a summary line at the end with the "
                 "worst frame and the 99th percentile outside scene builds");
  app.add_option(
      "--cloud", cloudUrl,
      "the cloud recognition service, an ar-cloud server's http:// or https:// address, instead of "
      "the simulated one (with --cloud-key-file)");
  app.add_option(
         "--cloud-key-file", cloudKeyFile,
         "a JSON file {\"id\":APP,\"key\":KEY,\"secret\":SECRET} of the app's credentials for --cloud")
      ->check(CLI::ExistingFile);
  app.add_option("--map-service", mapServiceUrl,
                 "where the map editor hosts and downloads maps, an ar-cloud server's http:// or https:// "
                 "address, instead of the simulated folder (with --map-key-file)");
  app.add_option("--map-key-file", mapKeyFile, "the app's credentials for --map-service, as --cloud-key-file")
      ->check(CLI::ExistingFile);
  app.footer(armod::PlayerWindow::KeyHelp());
  // A value here means that parsing has already settled the run, and it becomes the exit status.
  // Past this line the choices limited by IsMember, Range and ExistingFile hold, so the code below
  // compares them without another error case.
  if (const auto status = armod::cli::Parse(app, argc, argv)) return *status;

  if ((!cameraVideo.empty() || !cameraDevice.empty()) && tracker == "oracle") {
    std::cerr << "ar-player: --tracker oracle needs the simulated camera; a real camera has no oracle\n";
    return 2;
  }
  // Stays empty without --camera-intrinsics. Motion tracking receives it together with the field
  // of view.
  std::optional<std::array<double, 4>> intrinsics;
  if (!cameraIntrinsics.empty()) {
    intrinsics = vision::ParseIntrinsicsText(cameraIntrinsics);
    if (!intrinsics) {
      std::cerr << "ar-player: --camera-intrinsics takes FX,FY,CX,CY with positive focal lengths, got '"
                << cameraIntrinsics << "'\n";
      return 2;
    }
  }
  // The camera is opened here, ahead of the output files, so a video that cannot be played ends
  // the run before an earlier popups, inspect or frame stats file is emptied.
  std::unique_ptr<ar::sim::CameraFeed> feed;
  if (!cameraVideo.empty() || !cameraDevice.empty()) {
    media::QuietenLibraryLog();
    try {
      feed = cameraDevice.empty()
                 ? std::make_unique<ar::sim::VideoFileFeed>(cameraVideo)
                 : std::make_unique<ar::sim::VideoFileFeed>(cameraDevice, media::DecodeSource::CameraDevice);
    } catch (const std::exception& e) {
      std::cerr << "ar-player: cannot "
                << (cameraDevice.empty() ? "play the camera video: " : "open the camera device: ") << e.what()
                << "\n";
      return 2;
    }
  }

  int width = 0, height = 0;
  // Width comes first, so 1080x1920 is an upright screen. Both numbers must be there and lie
  // between 1 and 16384.
  if (std::sscanf(screen.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0 ||
      width > 16384 || height > 16384) {
    std::cerr << "ar-player: --screen takes WxH, such as 1080x1920\n";
    return 2;
  }
  if (platform == "android" && sceneName.empty()) {
    std::cerr << "ar-player: the android platform needs a Java VM with the host's classes, which this player "
                 "does not start; it plays the demonstration scenes only (--scene), which make no host "
                 "call-outs; use desktop, editor or ios for the model viewer\n";
    return 2;
  }
  // androidApi holds its default even when the option is absent, so only the count shows whether
  // the user gave it.
  if (app.count("--android-api") > 0 && platform != "android") {
    std::cerr << "ar-player: --android-api goes with --platform android\n";
    return 2;
  }
  std::optional<std::chrono::system_clock::time_point> clockStart;
  if (!clockText.empty()) {
    clockStart = ParseLocalTime(clockText);
    if (!clockStart) {
      std::cerr
          << "ar-player: --clock takes a local time YYYY-MM-DDTHH:MM[:SS], such as 2024-05-01T09:30, not "
          << clockText << "\n";
      return 2;
    }
  }
  // The tour is made only for the closed scene. A named scene without a script would therefore
  // have no commands to run, and only a window gives it something to do.
  if (!sceneName.empty() && scriptPath.empty() && !window) {
    std::cerr << "ar-player: nothing to run: --scene needs a --script, or --window to explore it\n";
    return 2;
  }
  std::error_code error;
  // A folder that already exists is no error here; error is set only when it could not be made.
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
    // Neither a script nor a scene was given, so the tour is built. With --scene and --window
    // alone this is skipped, script stays empty, and the window loop after the run does the work.
    script = armod::PlayerScript::ReadLines(in);
  } else if (sceneName.empty()) {
    std::vector<std::string> names;
    std::vector<bool> locked;
    if (!TourModels(appData, shippedData, names, locked)) {
      std::cerr << "ar-player: no content configuration to tour in " << appData << " or " << shippedData
                << "\n";
      return 2;
    }
    // The process number keeps two players running at once from overwriting each other's snapshot:
    // process 4242 writes ar-player-tour-4242.png.
    const fs::path snapshot =
        fs::temp_directory_path() / ("ar-player-tour-" + std::to_string(::getpid()) + ".png");
    script = armod::TourScript(names, locked, width, height, snapshot.string());
  }
  if (window && noRender) {
    std::cerr << "ar-player: --window shows what is drawn; it cannot go with --no-render\n";
    return 2;
  }

  OutputFile logFile{"log file", logPath, {}, {}};
  OutputFile popupsFile{"popups file", popupsPath, {}, {}};
  OutputFile frameStatsFile{"frame stats file", frameStatsPath, {}, {}};
  OutputFile inspectFile{"inspect file", inspectPath, {}, {}};
  // The log is appended to, so it collects several runs, while the other three files start empty
  // each time. The first file that fails to open ends the run, and Open has already said why.
  if (!logFile.Open(std::ios::app) || !popupsFile.Open(std::ios::trunc) ||
      !frameStatsFile.Open(std::ios::trunc) || !inspectFile.Open(std::ios::trunc))
    return 2;
  // The statistics write into the stream of frameStatsFile, which is declared earlier and so
  // outlives them. Finish must be called before that file is closed.
  std::optional<armod::FrameStats> frameStats;
  if (frameStatsFile.stream.is_open()) frameStats.emplace(frameStatsFile.stream);

  armod::Config config;
  config.appDataFolder = appData;
  config.shippedDataFolder = shippedData;
  // The option check lets only four names through, so the last branch can only be "desktop".
  config.platform = platform == "editor"    ? armod::Platform::Editor
                    : platform == "ios"     ? armod::Platform::Ios
                    : platform == "android" ? armod::Platform::Android
                                            : armod::Platform::Desktop;
  config.screenWidth = width;
  config.screenHeight = height;
  config.debugOverlay = debugOverlay;
  config.startScene = sceneName;
  config.clockStart = clockStart;
  config.androidApiLevel = androidApi;
  // The simulated cloud service answers every request; the address only has to be there.
  config.cloudService.serverAddress = "sim://cloud-recognition";
  // The tuples hold pointers, so although each is copied into the loop variables, the writes land
  // in config itself. An option without an address is passed over, which leaves cloudService with
  // the simulated address set above.
  for (auto [url, keyFile, option, settings] :
       {std::tuple{&cloudUrl, &cloudKeyFile, "--cloud", &config.cloudService},
        std::tuple{&mapServiceUrl, &mapKeyFile, "--map-service", &config.mapService}}) {
    if (url->empty()) continue;
    if (!ar::ServiceClient::IsServiceAddress(*url)) {
      std::cerr << "ar-player: " << option << " takes an http:// or https:// address\n";
      return 2;
    }
    if (keyFile->empty()) {
      std::cerr << "ar-player: " << option << " needs its key file ("
                << (std::string(option) == "--cloud" ? "--cloud-key-file" : "--map-key-file") << ")\n";
      return 2;
    }
    std::string error;
    // The key file fills the credentials in settings, and the address follows only once that has
    // worked.
    if (!armod::ReadServiceKeyFile(*keyFile, *settings, error)) {
      std::cerr << "ar-player: " << error << "\n";
      return 2;
    }
    settings->serverAddress = *url;
  }

  // Guards lines, standard output and the log file together, because the sink can be called from
  // several threads. The frame hook takes the same lock to flush and the script's log search takes
  // it to read.
  std::mutex linesMutex;
  // Every log text since the start, without its time stamp. Entries are only appended, so an index
  // handed to the script stays good for the whole run.
  std::vector<std::string> lines;
  // With --log-time a line starts with the frame and engine time it was written in: the engine's own on
  // the main thread, the last frame's that the main thread published on any other.
  const std::thread::id mainThread = std::this_thread::get_id();
  // The frame hook stores both values after each frame. They are atomic because the sink reads
  // them on other threads, which must not look into the engine's own clock while the main thread
  // advances it.
  std::atomic<std::int64_t> publishedFrame = 0;
  std::atomic<double> publishedTime = 0;
  armod::Module* timedModule = nullptr;
  const auto stamp = [&]() -> std::string {
    if (!logTime) return "";
    std::int64_t frame = publishedFrame;
    double time = publishedTime;
    if (timedModule != nullptr && std::this_thread::get_id() == mainThread) {
      frame = timedModule->Engine().Time().frameCount;
      time = timedModule->Engine().Time().time;
    }
    char text[64];
    // Frame 90 at 1.5 seconds gives "[frame 90, 1.500 s] ", with the trailing space that parts it
    // from the text.
    std::snprintf(text, sizeof(text), "[frame %lld, %.3f s] ", static_cast<long long>(frame), time);
    return text;
  };
  const auto sink = [&](engine::LogLevel level, const std::string& text) {
    const std::string line = stamp() + text;
    std::lock_guard lock(linesMutex);
    // The bare text is kept, not the stamped line, so a script's search for a log text finds the
    // same lines with and without --log-time.
    lines.push_back(text);
    std::cout << line << "\n";
    // Warnings and errors go to standard error as well, marked with their level, so they still
    // show when standard output is redirected.
    if (level != engine::LogLevel::Info)
      std::cerr << "[" << engine::LogLevelName(level) << "] " << line << "\n";
    if (logFile.stream.is_open()) logFile.stream << line << "\n";
  };
  // Ctrl+C or SIGTERM ends the run at a frame boundary, so AR closes and what waits is written.
  CatchStopSignals();
  // Declared after the sink, the lines and the log file on purpose: locals are destroyed in
  // reverse order, so on an early return the module goes first, while everything its log sink
  // refers to is still alive.
  std::unique_ptr<armod::Module> module;
  try {
    module = std::make_unique<armod::Module>(config);
  } catch (const std::exception& e) {
    std::cerr << "ar-player: " << e.what() << "\n";
    return 2;
  }
  ar::ArSystem::Of(module->Engine())
      .SetTrackingMode(tracker == "oracle" ? ar::ImageTrackingMode::Oracle : ar::ImageTrackingMode::Vision);
  // Without a camera option the feed is null and the device keeps its simulated camera, so
  // --motion, --camera-fov and --camera-height change nothing. The move hands the feed to the
  // device and leaves the pointer here empty.
  if (feed) {
    ar::sim::DeviceSimulator& device = *armod::SimulatorsOf(module->Engine()).device;
    device.SetCameraFeed(std::move(feed), cameraFov, cameraVideoEnd == "stop");
    // The last argument is true only for runs as fast as possible. It is the opposite of
    // options.realtime set further down, so a new way of pacing frames has to change both.
    if (motion == "camera")
      device.SetCameraMotion(std::make_unique<ar::CameraMotionTracking>(intrinsics, cameraFov, cameraHeight,
                                                                        !realtime && !window));
  }
  // Set before the earlier entries are replayed, so with --log-time they carry the engine's frame
  // and time at this moment, not those of when they were logged.
  timedModule = module.get();
  // What the first frame wrote, building the start scene, came before the sink.
  for (const engine::LogEntry& entry : module->Engine().GetLog().Recent()) sink(entry.level, entry.text);
  module->Engine().GetLog().SetSink(sink);

  std::unique_ptr<armod::PlayerWindow> playerWindow;
  std::unique_ptr<armod::FrameFolder> frameFolder;
  try {
    if (window) {
      std::vector<std::string> pictures;
      std::vector<bool> pictureLocked;
      // The result is ignored on purpose: without a readable configuration the list stays empty
      // and the window opens all the same, as a scene can be explored without content. The locks
      // are collected only because the function fills both lists.
      TourModels(appData, shippedData, pictures, pictureLocked);
      // The window has to exist before rendering starts, since the module draws with the context
      // it provides.
      playerWindow = std::make_unique<armod::PlayerWindow>(width, height, pictures);
      module->StartRendering(playerWindow->Context());
    } else if (!noRender) {
      module->StartRendering();
    }
    if (!framesOut.empty()) frameFolder = std::make_unique<armod::FrameFolder>(framesOut, framesOutEvery);
  } catch (const std::exception& e) {
    std::cerr << "ar-player: " << e.what() << "\n";
    return 2;
  }

  armod::PlayerOptions options;
  options.frameSeconds = kFrameSeconds;
  // A window always paces the frames, even without --realtime, since a person is watching and
  // using it.
  options.realtime = realtime || window;
  // The script gets pointers into the output files, set only for files that are open; an output
  // that was not asked for keeps the default of PlayerOptions.
  if (inspectFile.stream.is_open()) options.inspect = &inspectFile.stream;
  if (popupsFile.stream.is_open()) options.popups = &popupsFile.stream;
  if (frameStats) options.frameStats = &*frameStats;
  if (playerWindow) options.windowKey = [&](const std::string& key) { return playerWindow->PressKey(key); };
  // The script searches the log through this function: it returns the index of the first line at
  // or after from that contains text, or nothing. With the lines "load", "ready", "load done",
  // looking for "load" from 1 gives 2. The match is a plain, case-sensitive substring.
  armod::PlayerScript player(armod::PlayerTarget::Of(*module), options,
                             [&](std::size_t from, const std::string& text) {
                               std::lock_guard lock(linesMutex);
                               for (std::size_t i = from; i < lines.size(); ++i) {
                                 if (lines[i].find(text) != std::string::npos)
                                   return std::optional<std::size_t>(i);
                               }
                               return std::optional<std::size_t>();
                             });
  std::string frameProblem;
  // Called between frames; returning false ends the run there. The order counts: log lines are
  // flushed before the stop signal is looked at, so the last frame's output is out, and a stopped
  // run writes no further picture and does not touch the window again.
  player.SetFrameHook([&](int frames) {
    publishedFrame = module->Engine().Time().frameCount;
    publishedTime = module->Engine().Time().time;
    {
      // Each log line is through by the end of its frame, so an interrupted run keeps what it wrote.
      std::lock_guard lock(linesMutex);
      std::cout.flush();
      logFile.Flush();
    }
    if (gStopSignal != 0) return false;
    if (frameFolder) {
      try {
        frameFolder->AfterFrame(module->Engine(), frames);
      } catch (const std::exception& e) {
        // The hook can only answer yes or no, so the reason is kept here and put into the result
        // once the player has returned.
        frameProblem = e.what();
        return false;
      }
    }
    return !playerWindow || playerWindow->AfterFrame(*module);
  });
  armod::ScriptResult result;
  // A signal may have arrived while the module was being built. The script is then not started at
  // all, and the run goes straight to the orderly closing below.
  if (gStopSignal == 0) result = player.Run(script);
  // In a window the module runs on after the script (or the tour, or with none) until the window is closed
  // or the user quits, unless --exit.
  if (playerWindow && !exitAtEnd && result.status == armod::ScriptResult::Finished && !player.Ended() &&
      gStopSignal == 0) {
    if (!scriptPath.empty())
      std::cerr << "ar-player: the script is done; the window stays open (Esc or q quits)\n";
    // The largest 32-bit number serves as "without end": at 60 frames a second it lasts about 414
    // days. Window, quit and signal end it earlier through the frame hook.
    result = player.Run({"frames 2147483647"});
  }
  // Read now because the window is destroyed a few lines below, while the closing message needs
  // the answer.
  const bool quitByKey = playerWindow && playerWindow->Quit();
  // A frame that could not be written outweighs what the script reported; the count of frames is
  // carried over for the messages.
  if (!frameProblem.empty()) result = {armod::ScriptResult::BadScript, frameProblem, result.frames};
  // Writes the closing summary, so it has to come before the file is closed.
  if (frameStats) frameStats->Finish();
  // No frame may run after this, because the windowKey callback follows playerWindow without
  // checking it.
  playerWindow.reset();
  // Closing the module closes AR and writes what waits, the log overlay's file too.
  module.reset();
  std::cout.flush();
  bool written = true;
  // The files close only after the module, whose closing can still log through the sink. Close is
  // called first in the expression, so one file that failed does not keep the later ones from
  // being closed and reported.
  for (OutputFile* file : {&logFile, &popupsFile, &frameStatsFile, &inspectFile})
    written = file->Close() && written;
  // The signal is copied once, so a second one arriving now cannot make message and status
  // disagree. It takes precedence over the script's result and over lost output: SIGINT gives 128
  // + 2 = 130, SIGTERM 128 + 15 = 143.
  if (const int signal = gStopSignal; signal != 0) {
    std::cerr << "ar-player: stopped by " << (signal == SIGINT ? "SIGINT" : "SIGTERM") << " after "
              << result.frames << " frames\n";
    return 128 + signal;
  }
  if (result.status != armod::ScriptResult::Finished) {
    std::cerr << "ar-player: " << result.message << "\n";
  } else if (quitByKey) {
    std::cerr << "ar-player: quit from the window after " << result.frames << " frames\n";
  } else {
    std::cerr << "ar-player: ran " << result.frames << " frames\n";
  }
  // Lost output changes the status only of a run that otherwise succeeded; a failed check or a bad
  // script keeps its own.
  if (!written && result.status == armod::ScriptResult::Finished) return 1;
  // The enumerator's number is the exit status itself, so the values of ScriptResult have to stay
  // in line with the statuses the help text lists.
  return static_cast<int>(result.status);
}
