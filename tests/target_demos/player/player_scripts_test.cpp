// The image target demos driven through ar-player as a user would: one script a run, with --scene.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/engine_fixture.h"

namespace {

// Runs each script in a player process of its own, without rendering, and judges it by the exit
// code alone. The error output goes to a file so that a failure can show it.
TEST(TargetDemoPlayerTest, EveryScriptRunsToItsEnd) {
  struct Script {
    const char* file;
    const char* scene;
  };
  const Script scripts[] = {
      {"ImageTracking_CloudRecognition", "ImageTracking_CloudRecognition"},
      {"ImageTracking_TargetOnTheFly", "ImageTracking_TargetOnTheFly"},
      {"ImageTracking_Video", "ImageTracking_Video"},
      {"Launcher", "AllSamplesLauncher"},
  };
  for (const Script& script : scripts) {
    // A new folder for each script, so that no run finds targets or photos saved by the one
    // before.
    armod::testing::TempFolder temp;
    const std::string err = (temp.Path() / "err.txt").string();
    const std::string command = std::string(AR_PLAYER) + " --no-render --app-data " +
                                (temp.Path() / "app").string() + " --shipped-data " + ARMOD_SHIPPED_DATA_DIR +
                                " --scene " + script.scene + " --script " + TARGET_PLAYER_SCRIPTS + "/" +
                                script.file + ".play > " + (temp.Path() / "out.txt").string() + " 2>" + err;
    const int raw = std::system(command.c_str());
    std::ifstream in(err);
    const std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The raw value is a wait status, not the exit code, so a player killed by a signal must be
    // ruled out first.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << script.file << ":\n" << errors;
  }
}

}  // namespace
