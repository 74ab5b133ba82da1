// The demos driven through ar-player as a user would: one script per scene, run with --scene.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/engine_fixture.h"

namespace {

// The script name stands without its folder and ".play" ending. It is kept apart from the scene
// because three scripts run the same MotionTracking scene.
struct Script {
  const char* file;
  const char* scene;
};

TEST(TrackingDemoPlayerTest, EverySceneScriptRunsToItsEnd) {
  const Script scripts[] = {
      {"MotionTracking", "MotionTracking"},
      {"MotionTracking_ARCore", "MotionTracking"},
      {"MotionTracking_Unsupported", "MotionTracking"},
      {"MotionTracking_ImageTarget", "MotionTracking_ImageTarget"},
      {"SurfaceTracking", "SurfaceTracking"},
      {"SurfaceTracking_ImageTarget", "SurfaceTracking_ImageTarget"},
      {"MapBuilding_Sparse", "MapBuilding_Sparse"},
      {"MapBuilding_Sparse_Dense", "MapBuilding_Sparse_Dense"},
      {"SpatialMap_Dense_BallGame", "SpatialMap_Dense_BallGame"},
  };
  for (const Script& script : scripts) {
    // A new folder for each script keeps one run's app data from reaching the next.
    armod::testing::TempFolder temp;
    const std::string err = (temp.Path() / "err.txt").string();
    const std::string command = std::string(AR_PLAYER) + " --no-render --app-data " +
                                (temp.Path() / "app").string() + " --shipped-data " + ARMOD_SHIPPED_DATA_DIR +
                                " --scene " + script.scene + " --script " + TRACKING_PLAYER_SCRIPTS + "/" +
                                script.file + ".play > " + (temp.Path() / "out.txt").string() + " 2>" + err;
    // std::system gives a wait status, not the exit code, so it has to be taken apart with
    // WIFEXITED and WEXITSTATUS. The player's error output is read back to explain a failure.
    const int raw = std::system(command.c_str());
    std::ifstream in(err);
    const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << script.file << ":\n" << errors;
  }
}

TEST(TrackingDemoPlayerTest, AFailedCheckInADemoExitsWithOne) {
  armod::testing::TempFolder temp;
  const std::string scriptPath = (temp.Path() / "script.play").string();
  // Nobody shoots a ball in this script, so the count stays at 0/30 and the wait must fail. The
  // unnamed stream is closed at the end of the statement, which puts the text on disk before the
  // player starts.
  std::ofstream(scriptPath) << "wait-text -n 5 -c Canvas/Status Ball Count: 1/30\n";
  const std::string command = std::string(AR_PLAYER) + " --no-render --app-data " +
                              (temp.Path() / "app").string() + " --shipped-data " + ARMOD_SHIPPED_DATA_DIR +
                              " --scene SpatialMap_Dense_BallGame --script " + scriptPath +
                              " >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  // Exactly 1 is asked for, not just any failure: a shell that cannot find the player returns 127,
  // and that must not pass.
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
}

}  // namespace
