// ar-player end to end, as a content author runs it: scripts, the tour, exit statuses.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/assets/image_codec.h"
#include "platform/graphics/graphics.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;

struct PlayerRun {
  int status = -1;
  std::string out;
};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerRun Play(const std::string& script, const std::string& extra = "") {
    const std::string scriptPath = (temp_.Path() / "script.txt").string();
    std::ofstream(scriptPath) << script;
    // Without a script the built-in tour runs. The system's temporary folder, where the tour leaves its
    // snapshot, is the test's own; drawing is off unless a test asks for it, to keep the runs short.
    const std::string command = "TMPDIR=" + temp_.Path().string() + " " + std::string(AR_PLAYER) +
                                (draw_ ? "" : " --no-render") + " --app-data " +
                                (temp_.Path() / "app").string() + " --shipped-data " +
                                ARMOD_SHIPPED_DATA_DIR + (script.empty() ? "" : " --script " + scriptPath) +
                                " " + extra + " 2>" + (temp_.Path() / "err.txt").string();
    return Collect(command);
  }
  PlayerRun Collect(const std::string& command) {
    PlayerRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) run.out += buffer.data();
    const int raw = pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(temp_.Path() / "err.txt");
    stderrText_.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
  }
  armod::testing::TempFolder temp_;
  std::string stderrText_;
  bool draw_ = false;
};

TEST_F(PlayerTest, AScriptDrivesTheModuleAsTheHostWould) {
  const PlayerRun run = Play(
      "# start, see a picture, tap its model, close\n"
      "StartAR\n"
      "wait-log Zu3DModelLoadFinish:lockedcard 0\n"
      "show cube\n"
      "wait-log ZuKavoARDidRecognized: cubeis_locked 0\n"
      "tap 540 960\n"
      "wait-log =====OnClickModelName\n"
      "hide cube\n"
      "wait-log -n 5 ZuKavoARRecognizeLoss\n"
      "CloseAR\n"
      "frames 3\n");
  EXPECT_EQ(run.status, 0) << stderrText_;
  EXPECT_THAT(run.out, HasSubstr("===== Zu3DModelLoadFinish:engine 0\n"));
  EXPECT_THAT(run.out, HasSubstr("Zu3DModelDidTapped:cube\n"));
  EXPECT_EQ(run.out.find("[info]"), std::string::npos) << "standard output carries the log's own text";
}

TEST_F(PlayerTest, WithoutShippedDataItFindsTheBuiltSampleContent) {
  // As `scripts/play` runs it: no --shipped-data, so the player looks beside itself in the build folder.
  const std::string script = (temp_.Path() / "script.txt").string();
  std::ofstream(script) << "StartAR\nwait-log Zu3DModelLoadFinish:lockedcard 0\n";
  const PlayerRun run =
      Collect(std::string(AR_PLAYER) + " --no-render --app-data " + (temp_.Path() / "app").string() +
              " --script " + script + " 2>" + (temp_.Path() / "err.txt").string());
  EXPECT_EQ(run.status, 0) << stderrText_;
}

TEST_F(PlayerTest, ExitStatusesTellWhatWentWrong) {
  struct Case {
    const char* name;
    const char* script;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"a wait that times out", "StartAR\nwait-log -n 3 never written\n", 1, "line 2"},
      {"an unknown command", "StartAR\n\n# fine\nexplode\n", 2, "line 4: unknown command 'explode'"},
      {"a bad argument", "tap here\n", 2, "line 1: a POINT is X Y or @PATH[:DX,DY], not 'here'"},
      {"a plain message with an argument", "StartAR now\n", 2, "line 1: StartAR takes no argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlayerRun run = Play(c.script);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(stderrText_, HasSubstr(c.message));
  }
  EXPECT_EQ(Play("frames 1\n", "--screen sideways").status, 2);
  EXPECT_EQ(Play("frames 1\n", "--platform android").status, 2);
}

TEST_F(PlayerTest, DebugOverlayPutsTheLogOverlayInTheArScene) {
  const std::string script = "StartAR\nwait-log Zu3DModelLoadFinish:lockedcard 0\nCloseAR\nframes 2\n";
  auto logFiles = [&] {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.Path() / "app")) {
      if (entry.path().extension() == ".txt") files.push_back(entry.path());
    }
    return files;
  };
  ASSERT_EQ(Play(script).status, 0) << stderrText_;
  EXPECT_TRUE(logFiles().empty()) << "no overlay unless asked for";

  ASSERT_EQ(Play(script, "--debug-overlay").status, 0) << stderrText_;
  const auto files = logFiles();
  ASSERT_EQ(files.size(), 1u);
  std::ifstream in(files[0]);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.rfind(files[0].string() + "\n\n", 0), 0u) << text.substr(0, 200);
  EXPECT_THAT(text, HasSubstr("===== Zu3DModelLoadFinish:lockedcard 0\n"));
}

TEST_F(PlayerTest, WaitLogSearchesOnlyAfterItsPreviousMatch) {
  const PlayerRun run = Play(
      "StartAR\n"
      "wait-log =====OnModelLoadFinish\n"
      "wait-log =====OnModelLoadFinish\n"
      "wait-log =====OnModelLoadFinish\n"
      "wait-log -n 30 =====OnModelLoadFinish\n");
  EXPECT_EQ(run.status, 1) << "three models give three lines, not four";
}

TEST_F(PlayerTest, TheTourWaitsOnTheModulesOwnLinesOnEveryPlatform) {
  for (const char* platform : {"desktop", "editor", "ios"}) {
    SCOPED_TRACE(platform);
    const PlayerRun run = Play("", std::string("--platform ") + platform);
    EXPECT_EQ(run.status, 0) << stderrText_;
    EXPECT_THAT(run.out, HasSubstr("=====RecognizeLose"));
  }
}

TEST_F(PlayerTest, ATourStepWhoseModelFailedToLoadFailsAtOnce) {
  std::filesystem::create_directories(temp_.Path() / "app" / "ar_files");
  std::ofstream(temp_.Path() / "app" / "ar_files" / "mivoArConfig.json")
      << R"({"models":[{"modelName":"cube"},{"modelName":"ghost"},{"modelName":"engine"}]})";
  const PlayerRun run = Play("");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(stderrText_, HasSubstr("line 5: the model ghost failed to load (reported -1)"));
  EXPECT_EQ(run.out.find("Zu3DModelLoadFinish:engine"), std::string::npos)
      << "the run stopped at the failure";
}

TEST_F(PlayerTest, ShowAndHideWarnAboutAPictureNoTargetUses) {
  const PlayerRun run = Play(
      "StartAR\n"
      "wait-load engine\n"
      "wait-load cube\n"
      "wait-load lockedcard\n"
      "show cube\n"
      "show nobody\n"
      "hide nobody\n"
      "wait-log =====RecognizeSuccess cube\n");
  EXPECT_EQ(run.status, 0) << stderrText_;
  EXPECT_THAT(stderrText_, HasSubstr("line 6: warning: no image target uses the picture \"nobody\""));
  EXPECT_THAT(stderrText_, HasSubstr("line 7: warning: no image target uses the picture \"nobody\""));
  EXPECT_EQ(stderrText_.find("line 5"), std::string::npos);
}

TEST_F(PlayerTest, StartsInANamedSceneAndChecksWhatIsThere) {
  const std::string inspectPath = (temp_.Path() / "inspect.jsonl").string();
  const PlayerRun run = Play(
      "expect \"AR Session/Main Camera\" shown\n"
      "expect-children Lumo_ImageTracker-1 2\n"
      "sim camera 0 1 0\n"
      "frames 2\n"
      "inspect \"AR Session\"\n"
      "expect Lumo_ImageTracker-1/RenderCamera absent\n",
      "--scene ARScene --inspect " + inspectPath);
  EXPECT_EQ(run.status, 1) << stderrText_;
  EXPECT_THAT(stderrText_,
              HasSubstr("line 6: expected Lumo_ImageTracker-1/RenderCamera absent, found shown"));
  std::ifstream in(inspectPath);
  const std::string inspected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(inspected, HasSubstr("{\"line\":5,\"frame\":2,\"path\":\"AR Session\",\"count\":1,"));
}

TEST_F(PlayerTest, FrameStatsWriteEveryFrameAndASummaryWithoutSceneBuilds) {
  const std::string statsPath = (temp_.Path() / "frames.jsonl").string();
  const PlayerRun run = Play(
      "frames 3\n"
      "# the scene command runs the frame that builds it\n"
      "scene ClosedScene\n"
      "frames 2\n",
      "--scene ARScene --frame-stats " + statsPath);
  ASSERT_EQ(run.status, 0) << stderrText_;
  std::ifstream in(statsPath);
  std::vector<nlohmann::json> frames;
  nlohmann::json summary;
  for (std::string line; std::getline(in, line);) {
    nlohmann::json record = nlohmann::json::parse(line);
    if (record.value("summary", false)) {
      summary = record;
    } else {
      EXPECT_TRUE(summary.is_null()) << "the summary comes last";
      frames.push_back(record);
    }
  }
  ASSERT_EQ(frames.size(), 6u);
  const int lines[] = {1, 1, 1, 3, 4, 4};
  const char* scenes[] = {"ARScene", "ARScene", "ARScene", "ClosedScene", "ClosedScene", "ClosedScene"};
  double worst = -1;
  int worstFrame = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(frames[i].dump());
    const nlohmann::json& f = frames[i];
    EXPECT_EQ(f["frame"], static_cast<int>(i) + 1);
    EXPECT_EQ(f["line"], lines[i]);
    EXPECT_EQ(f["scene"], scenes[i]);
    EXPECT_GE(f["main_cpu_ms"].get<double>(), 0);
    EXPECT_GE(f["wall_ms"].get<double>(), 0);
    EXPECT_EQ(f.value("scene_build", false), i == 3) << "only the frame that built ClosedScene";
    if (i != 3 && f["main_cpu_ms"].get<double>() > worst) {
      worst = f["main_cpu_ms"].get<double>();
      worstFrame = static_cast<int>(i) + 1;
    }
  }
  ASSERT_FALSE(summary.is_null());
  EXPECT_EQ(summary["frames"], 6);
  EXPECT_EQ(summary["worst_frame"], worstFrame);
  EXPECT_DOUBLE_EQ(summary["worst_main_cpu_ms"].get<double>(), worst);
  EXPECT_LE(summary["p99_main_cpu_ms"].get<double>(), worst);
}

TEST_F(PlayerTest, ALauncherRunOpensADemoAndComesBack) {
  const PlayerRun run = Play(
      "press Categories/MotionTracking\n"
      "expect Panels/MotionTrackingPanel shown\n"
      "expect Panels/SurfaceTrackingPanel hidden\n"
      "press Panels/MotionTrackingPanel/MotionTracking\n"
      "wait -n 10 UnlockPlaneButton unusable\n"
      "wait-text -n 10 -c Status Tracking\n"
      "press Back\n"
      "wait -n 10 Categories shown\n",
      "--scene AllSamplesLauncher");
  EXPECT_EQ(run.status, 0) << stderrText_;
}

TEST_F(PlayerTest, TheLauncherOpensEveryPanelAndWarnsOfASceneThatDoesNotLoad) {
  const PlayerRun run = Play(
      "expect Panels/SparseSpatialMapPanel hidden\n"
      "press Categories/SparseSpatialMap\n"
      "expect Panels/SparseSpatialMapPanel shown\n"
      "press Categories/MotionTracking\n"
      "expect Panels/MotionTrackingPanel shown\n"
      "expect Panels/SparseSpatialMapPanel hidden\n"
      "press Categories/SurfaceTracking\n"
      "expect Panels/SurfaceTrackingPanel shown\n"
      "press Categories/MapBuilding\n"
      "expect Panels/MapBuildingPanel shown\n"
      "press Categories/ImageTracking\n"
      "expect Panels/ImageTrackingPanel shown\n"
      "send MainScene OpenScene NoSuchScene\n"
      "wait-popup -n 200 NoSuchScene\\nLooks like the above scene couldn't be loaded.\n"
      "press Categories/MotionTracking\n"
      "press Panels/MotionTrackingPanel/MotionTracking\n"
      "wait -n 10 Back shown\n"
      "press Back\n"
      "wait -n 10 Panels/MotionTrackingPanel shown\n",
      "--scene AllSamplesLauncher");
  EXPECT_EQ(run.status, 0) << stderrText_;
}

TEST_F(PlayerTest, CommandLineOptionsAreCheckedBeforeAnyFrame) {
  struct Case {
    const char* name;
    const char* options;
    const char* script;  // empty: no --script at all
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"an unknown scene", "--scene Nowhere", "frames 1\n", 2,
       "no scene named 'Nowhere'; the scenes are ARScene, ClosedScene"},
      {"a scene with nothing to run", "--scene ARScene", "", 2, "nothing to run"},
      {"a bad clock", "--clock 2024-02-30T10:00", "frames 1\n", 2, "--clock takes a local time"},
      {"a clock without minutes", "--clock 2024-02-03T10", "frames 1\n", 2, "--clock takes a local time"},
      {"a good clock", "--clock 2024-02-03T10:20:30", "frames 1\n", 0, "ran 1 frames"},
      {"android for the model viewer", "--platform android", "frames 1\n", 2, "--scene"},
      {"android for a scene", "--platform android --android-api 29 --scene ClosedScene", "frames 1\n", 0,
       "ran 1"},
      {"an API level without android", "--android-api 29", "frames 1\n", 2, "--android-api goes with"},
      {"an unwritable popups file", "--popups /nonexistent/dir/popups.jsonl", "frames 1\n", 2, "popups file"},
      {"an unwritable frame stats file", "--frame-stats /nonexistent/dir/frames.jsonl", "frames 1\n", 2,
       "frame stats file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlayerRun run = Play(c.script, c.options);
    EXPECT_EQ(run.status, c.status) << stderrText_;
    EXPECT_THAT(stderrText_, HasSubstr(c.message));
  }
}

// An output file on a full disk is not left empty in silence: the run names it and ends with status 1.
TEST_F(PlayerTest, AnOutputFileThatCannotBeWrittenFailsTheRun) {
  const std::string viewer = "StartAR\nwait-log Zu3DModelLoadFinish:lockedcard 0\ninspect \"AR Session\"\n";
  const struct {
    const char* options;
    std::string script;
    const char* file;
  } cases[] = {
      {"--log /dev/full", viewer, "log file"},
      {"--inspect /dev/full", viewer, "inspect file"},
      // The recycle bin's answer is a popup.
      {"--scene SpatialMap_SparseSpatialMap --popups /dev/full",
       "press RecycleBin\npress ClearOK\nframes 2\n", "popups file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const PlayerRun run = Play(c.script, c.options);
    EXPECT_EQ(run.status, 1) << stderrText_;
    EXPECT_THAT(stderrText_,
                HasSubstr(std::string("cannot write the ") + c.file + " /dev/full: No space left on device"));
  }
}

// Ctrl+C or SIGTERM (the only end of a camera-device run) stops the run at a frame boundary: AR closes,
// standard output and the log file hold every line so far, and the status is 128 plus the signal.
TEST_F(PlayerTest, AStopSignalEndsTheRunAtAFrameAndKeepsItsLog) {
  const std::string scriptPath = (temp_.Path() / "forever.txt").string();
  std::ofstream(scriptPath) << "StartAR\nwait-log Zu3DModelLoadFinish:lockedcard 0\nframes 2147483647\n";
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const std::string logPath = (temp_.Path() / ("log" + std::to_string(signal) + ".txt")).string();
    const std::string errPath = (temp_.Path() / "err.txt").string();
    std::vector<std::string> args = {AR_PLAYER,        "--no-render",
                                     "--app-data",     (temp_.Path() / "app").string(),
                                     "--shipped-data", ARMOD_SHIPPED_DATA_DIR,
                                     "--script",       scriptPath,
                                     "--log",          logPath};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, AR_PLAYER, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // Read until the model has loaded (the player is then in its endless frames), then signal.
    FILE* stream = fdopen(out[0], "r");
    ASSERT_NE(stream, nullptr);
    std::string seen;
    std::array<char, 4096> line{};
    const std::string loaded = "Zu3DModelLoadFinish:lockedcard 0";
    while (seen.find(loaded) == std::string::npos && std::fgets(line.data(), line.size(), stream))
      seen += line.data();
    ASSERT_THAT(seen, HasSubstr(loaded));
    kill(pid, signal);
    while (std::fgets(line.data(), line.size(), stream)) seen += line.data();
    std::fclose(stream);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    ASSERT_TRUE(WIFEXITED(raw)) << "killed by the signal instead of ending on it";
    EXPECT_EQ(WEXITSTATUS(raw), 128 + signal);
    std::ifstream log(logPath);
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_THAT(logged, HasSubstr(loaded));
    EXPECT_EQ(logged, seen) << "the log file and standard output hold the same lines";
    std::ifstream err(errPath);
    const std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_THAT(errors, HasSubstr(signal == SIGINT ? "stopped by SIGINT" : "stopped by SIGTERM"));
  }
}

TEST_F(PlayerTest, HelpListsEveryOptionAndCommand) {
  const PlayerRun run = Play("", "--help");
  EXPECT_EQ(run.status, 0);
  for (const char* word : {"--app-data",
                           "--shipped-data",
                           "--platform",
                           "--android-api",
                           "--scene",
                           "--script",
                           "--screen",
                           "--clock",
                           "--popups",
                           "--inspect",
                           "--log",
                           "--realtime",
                           "--frame-stats",
                           "  tap POINT",
                           "  press PATH",
                           "  fingers [ID POINT]...",
                           "  drag POINT POINT N",
                           "  click POINT",
                           "  type TEXT",
                           "  backspace N",
                           "  send OBJECT OPERATION [TEXT]",
                           "  scene NAME",
                           "  expect PATH",
                           "  expect-text [-c] PATH TEXT",
                           "  expect-children PATH N",
                           "  expect-video PATH",
                           "  wait [-n N] PATH STATE",
                           "  wait-text",
                           "  wait-video",
                           "  wait-popup",
                           "  wait-label",
                           "  wait-log",
                           "  inspect PATH",
                           "  sim camera",
                           "  sim cloud-latency N",
                           "  StartAR",
                           "  show NAME",
                           "  frames N",
                           "Exit status"}) {
    EXPECT_THAT(run.out, HasSubstr(word));
  }
}

// Pixels of a PNG or JPEG the player wrote, and how many of them differ from the first one.
struct Picture {
  assets::Image image;
  int differing = 0;
};
Picture ReadPicture(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  Picture picture;
  if (bytes.empty()) return picture;
  picture.image = assets::ToRgba(assets::DecodeImage(bytes));
  const std::uint8_t* first = picture.image.PixelAt(0, 0);
  for (int y = 0; y < picture.image.height; ++y) {
    for (int x = 0; x < picture.image.width; ++x) {
      if (!std::equal(first, first + 3, picture.image.PixelAt(x, y))) ++picture.differing;
    }
  }
  return picture;
}

// The mean colour of the square of pixels of side 2 * radius + 1 about (x, y), clipped to the image.
std::array<double, 3> MeanColour(const assets::Image& image, int x, int y, int radius) {
  std::array<double, 3> sum{};
  int count = 0;
  for (int j = std::max(0, y - radius); j <= std::min(image.height - 1, y + radius); ++j) {
    for (int i = std::max(0, x - radius); i <= std::min(image.width - 1, x + radius); ++i) {
      const std::uint8_t* p = image.PixelAt(i, j);
      for (int k = 0; k < 3; ++k) sum[k] += p[k];
      ++count;
    }
  }
  for (double& v : sum) v /= std::max(count, 1);
  return sum;
}

double LargestDifference(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double most = 0;
  for (int k = 0; k < 3; ++k) most = std::max(most, std::abs(a[k] - b[k]));
  return most;
}

// Where a picture is shown on the screen, in screen pixels (rows from the top).
struct ShownRect {
  double left = 0, top = 0, width = 0, height = 0;
};
// The tour's last picture (the first model's, "engine", 800x640) on a 270x480 screen: centred, half the
// screen wide, in its own proportions.
constexpr ShownRect kEngineShown{135 - 135 / 2.0, 240 - 135.0 * 640 / 800 / 2, 135, 135.0 * 640 / 800};

// Whether a model stands over the middle of the shown picture: most of a grid of points there (u and v from
// 0.3 to 0.7) have a colour on the screen plainly (more than 40) unlike the printed picture's at that place.
// Each point compares small means on both sides, so a shift of the picture by part of a pixel or by one
// pixel moves only points on sharp edges (the engine's snapshot: about 3 in 4 points with the model, at
// most 1 in 3 without, shifted or not).
bool ModelStandsOut(const assets::Image& shot, const assets::Image& printed, const ShownRect& shown) {
  constexpr int kSteps = 9;
  int unlike = 0;
  for (int a = 0; a < kSteps; ++a) {
    for (int b = 0; b < kSteps; ++b) {
      const double u = 0.3 + 0.4 * a / (kSteps - 1), v = 0.3 + 0.4 * b / (kSteps - 1);
      const auto onScreen = MeanColour(shot, static_cast<int>(shown.left + u * shown.width),
                                       static_cast<int>(shown.top + v * shown.height), 1);
      const auto inPrint = MeanColour(printed, static_cast<int>(u * printed.width),
                                      static_cast<int>(v * printed.height), printed.width / 90);
      if (LargestDifference(onScreen, inPrint) > 40) ++unlike;
    }
  }
  return unlike > kSteps * kSteps / 2;
}

// `shot` with the printed picture drawn into `shown` and nothing over it.
assets::Image WithoutTheModel(const assets::Image& shot, const assets::Image& printed,
                              const ShownRect& shown) {
  assets::Image bare = shot;
  for (int y = static_cast<int>(shown.top); y < static_cast<int>(shown.top + shown.height); ++y) {
    for (int x = static_cast<int>(shown.left); x < static_cast<int>(shown.left + shown.width); ++x) {
      const auto colour =
          MeanColour(printed, static_cast<int>((x - shown.left) / shown.width * printed.width),
                     static_cast<int>((y - shown.top) / shown.height * printed.height), 3);
      for (int k = 0; k < 3; ++k) bare.PixelAt(x, y)[k] = static_cast<std::uint8_t>(std::lround(colour[k]));
    }
  }
  return bare;
}
// Copies the `width` x `height` block of `from` at (x, y) into `to` at (toX, toY).
void CopyBlock(const assets::Image& from, int x, int y, int width, int height, assets::Image& to, int toX,
               int toY) {
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) std::copy_n(from.PixelAt(x + i, y + j), 3, to.PixelAt(toX + i, toY + j));
  }
}

TEST_F(PlayerTest, TheTourEndsWithASnapshotOfAModelOnItsPictureInTheTemporaryFolder) {
  draw_ = true;
  const PlayerRun run = Play("", "--screen 270x480");
  ASSERT_EQ(run.status, 0) << stderrText_;
  const std::string saved = "ar-player: snapshot saved to ";
  const std::size_t at = stderrText_.find(saved);
  ASSERT_NE(at, std::string::npos) << stderrText_;
  const std::filesystem::path path =
      stderrText_.substr(at + saved.size(), stderrText_.find('\n', at) - at - saved.size());
  EXPECT_EQ(path.parent_path(), temp_.Path())
      << "in the system's temporary folder, never the app data folder";
  const Picture picture = ReadPicture(path);
  ASSERT_EQ(picture.image.width, 270);
  ASSERT_EQ(picture.image.height, 480);
  EXPECT_GT(picture.differing, 270 * 480 / 50) << "the camera picture and the model, not one colour";

  // The camera picture fills the screen: the simulated room's grey, never the black of an empty frame.
  for (const auto& [x, y] : {std::pair{3, 3}, std::pair{266, 476}}) {
    const std::uint8_t* p = picture.image.PixelAt(x, y);
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[0] > 80 && p[0] < 150)
        << "at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  }
  // The tour's last picture (the first model's, "engine", 800x640) is shown centred, half the screen wide,
  // in its own proportions: its corners' colours are where they belong.
  const Picture target = ReadPicture(std::filesystem::path(ARMOD_SHIPPED_DATA_DIR) / "engine" / "engine.png");
  ASSERT_EQ(target.image.width, 800);
  const ShownRect& shownAt = kEngineShown;
  for (const auto& [u, v] :
       {std::pair{0.12, 0.12}, std::pair{0.88, 0.12}, std::pair{0.12, 0.88}, std::pair{0.88, 0.88}}) {
    const auto shown = MeanColour(picture.image, static_cast<int>(shownAt.left + u * shownAt.width),
                                  static_cast<int>(shownAt.top + v * shownAt.height), 2);
    const auto printed = MeanColour(target.image, static_cast<int>(u * 800), static_cast<int>(v * 640), 12);
    EXPECT_LT(LargestDifference(shown, printed), 35) << "the picture's part at " << u << "," << v;
  }
  // Over the picture's middle the model is drawn, not the picture.
  EXPECT_TRUE(ModelStandsOut(picture.image, target.image, shownAt));

  // The same look tells the snapshot from the picture without its model, and from one with the model away
  // from the middle (here over the picture's top left corner).
  const assets::Image bare = WithoutTheModel(picture.image, target.image, shownAt);
  EXPECT_FALSE(ModelStandsOut(bare, target.image, shownAt)) << "no model";
  assets::Image aside = bare;
  const int blockWidth = static_cast<int>(shownAt.width * 0.4);
  const int blockHeight = static_cast<int>(shownAt.height * 0.4);
  CopyBlock(picture.image, static_cast<int>(shownAt.left + shownAt.width * 0.3),
            static_cast<int>(shownAt.top + shownAt.height * 0.3), blockWidth, blockHeight, aside,
            static_cast<int>(shownAt.left) - blockWidth / 2, static_cast<int>(shownAt.top) - blockHeight / 2);
  EXPECT_FALSE(ModelStandsOut(aside, target.image, shownAt)) << "the model away from the middle";
}

TEST_F(PlayerTest, OnIosTheModulesOwnSnapshotIsAPictureOfTheScreen) {
  draw_ = true;
  const PlayerRun run = Play("", "--screen 270x480 --platform ios");
  ASSERT_EQ(run.status, 0) << stderrText_;
  std::filesystem::path shot;
  for (const auto& entry : std::filesystem::directory_iterator(temp_.Path() / "app" / "DCIM" / "picture")) {
    shot = entry.path();
  }
  ASSERT_FALSE(shot.empty());
  const Picture picture = ReadPicture(shot);
  ASSERT_EQ(picture.image.width, 270);
  ASSERT_EQ(picture.image.height, 480);
  EXPECT_GT(picture.differing, 270 * 480 / 50);
  // The camera picture's grey room at the edges (a JPEG: nearly grey), the model on its picture in the
  // middle.
  const auto corner = MeanColour(picture.image, 4, 4, 2);
  EXPECT_LT(LargestDifference(corner, {corner[0], corner[0], corner[0]}), 6);
  EXPECT_GT(corner[0], 80);
  const Picture target = ReadPicture(std::filesystem::path(ARMOD_SHIPPED_DATA_DIR) / "engine" / "engine.png");
  ASSERT_EQ(target.image.width, 800);
  EXPECT_TRUE(ModelStandsOut(picture.image, target.image, kEngineShown));
}

TEST_F(PlayerTest, FramesOutWritesEveryNthDrawnFrame) {
  draw_ = true;
  const auto frames = temp_.Path() / "frames";
  const PlayerRun run =
      Play("frames 5\n", "--screen 90x160 --frames-out " + frames.string() + " --frames-out-every 2");
  ASSERT_EQ(run.status, 0) << stderrText_;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(frames))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame-000001.png", "frame-000003.png", "frame-000005.png"}));
  EXPECT_EQ(ReadPicture(frames / "frame-000003.png").image.width, 90);

  EXPECT_EQ(Play("frames 1\n", "--frames-out " + frames.string() + " --frames-out-every 0").status, 2);
  EXPECT_EQ(Play("snapshot\n").status, 2) << "snapshot needs a path";
  EXPECT_EQ(Play("snapshot " + (temp_.Path() / "missing" / "shot.png").string() + "\n").status, 1)
      << "a folder that does not exist fails at run time";
  EXPECT_THAT(stderrText_, HasSubstr("line 1: snapshot: "));
}

TEST_F(PlayerTest, LogTimeStartsEachLineWithItsFrameAndEngineTime) {
  const std::string log = (temp_.Path() / "log.txt").string();
  const PlayerRun run = Play("StartAR\nwait-load cube\nframes 2\n", "--log-time --log " + log);
  ASSERT_EQ(run.status, 0) << stderrText_;
  std::ifstream in(log);
  const std::string logText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::regex stamped(R"(\[frame (\d+), (\d+\.\d{3}) s\] .*)");
  for (const std::string* text : {&run.out, &logText}) {
    std::istringstream lines(*text);
    std::string line;
    long long lastFrame = -1;
    int count = 0;
    while (std::getline(lines, line)) {
      std::smatch match;
      ASSERT_TRUE(std::regex_match(line, match, stamped)) << line;
      const long long frame = std::stoll(match[1]);
      EXPECT_GE(frame, lastFrame) << line;
      lastFrame = frame;
      ++count;
    }
    EXPECT_GT(count, 3);
    EXPECT_GT(lastFrame, 2) << "the frames of the start and the load";
  }
  EXPECT_THAT(run.out, HasSubstr("s] ===== Zu3DModelLoadFinish:cube 0\n"))
      << "waits see the lines as written";
}

TEST_F(PlayerTest, AWindowRunUnderAVirtualDisplayShowsTheFrames) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the window's X11 and xcb libraries lock in ways ThreadSanitizer cannot follow";
#endif
  draw_ = true;
  const auto shot = temp_.Path() / "window.png";
  const std::string script =
      "StartAR\nwait-load cube\nwait-label looking for 3 pictures\nshow cube\nwait-log =====RecognizeSuccess "
      "cube\nframes 3\nsnapshot " +
      shot.string() + "\n";
  const std::string scriptPath = (temp_.Path() / "window-script.txt").string();
  std::ofstream(scriptPath) << script;
  const std::string command = "TMPDIR=" + temp_.Path().string() + " xvfb-run -a -s '-screen 0 800x600x24' " +
                              AR_PLAYER + " --window --exit --screen 270x480 --app-data " +
                              (temp_.Path() / "app").string() + " --shipped-data " + ARMOD_SHIPPED_DATA_DIR +
                              " --script " + scriptPath + " > " + (temp_.Path() / "window-out.txt").string() +
                              " 2>&1";
  const int raw = std::system(command.c_str());
  std::ifstream out(temp_.Path() / "window-out.txt");
  const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text;
  const Picture picture = ReadPicture(shot);
  EXPECT_EQ(picture.image.width, 270);
  EXPECT_GT(picture.differing, 270 * 480 / 50) << text;
}

// Without --exit the window stays open after the script; Escape quits it as its user would, with the log
// written. h shows the keys' legend over the view.
TEST_F(PlayerTest, EscapeQuitsAWindowRunWithItsLogWritten) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the window's X11 and xcb libraries lock in ways ThreadSanitizer cannot follow";
#endif
  const std::string scriptPath = (temp_.Path() / "window-script.txt").string();
  std::ofstream(scriptPath) << "StartAR\nwait-load cube\nkey h\nwait-label -n 5 Esc or Q: quit\nkey Escape\n";
  const std::string log = (temp_.Path() / "window-log.txt").string();
  const std::string command = "TMPDIR=" + temp_.Path().string() + " xvfb-run -a -s '-screen 0 800x600x24' " +
                              AR_PLAYER + " --window --screen 270x480 --app-data " +
                              (temp_.Path() / "app").string() + " --shipped-data " + ARMOD_SHIPPED_DATA_DIR +
                              " --log " + log + " --script " + scriptPath + " > " +
                              (temp_.Path() / "window-out.txt").string() + " 2>&1";
  const int raw = std::system(command.c_str());
  std::ifstream out(temp_.Path() / "window-out.txt");
  const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text;
  EXPECT_THAT(text, HasSubstr("ar-player: quit from the window after")) << text;
  std::ifstream in(log);
  const std::string logText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(logText, HasSubstr("Zu3DModelLoadFinish:cube 0"));

  // Without a window there is no key to press.
  const PlayerRun headless = Play("key Escape\n");
  EXPECT_EQ(headless.status, 1);
  EXPECT_THAT(stderrText_, HasSubstr("needs a window"));
}

}  // namespace
