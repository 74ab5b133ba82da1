// The editor's tour through ar-player, as a user drives it: scan, upload with one failure and a retry,
// list, select, preview, delete one, recycle bin.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(SparseMapEditorTourTest, TheTourRunsToItsEndAndEachUploadReportsOnce) {
  armod::testing::TempFolder temp;
  const auto app = temp.Path() / "app";
  const auto popups = temp.Path() / "popups.jsonl";
  const auto err = temp.Path() / "err.txt";
  const std::string command = std::string(AR_PLAYER) + " --no-render --app-data " + app.string() +
                              " --shipped-data " + ARMOD_SHIPPED_DATA_DIR +
                              " --scene SpatialMap_SparseSpatialMap --clock 2024-03-05T14:07 --popups " +
                              popups.string() + " --script " + EDITOR_TOUR + " > " +
                              (temp.Path() / "out.txt").string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadAll(err);
  const std::string shown = ReadAll(popups);
  EXPECT_EQ(Count(shown, "\"Fail to generate Map\\n error: server down\""), 1) << shown;
  EXPECT_EQ(Count(shown, "\"Map Generated\""), 2) << shown;
  EXPECT_EQ(Count(shown, "Load map {name = Second map, id = "), 1) << shown;
  // The recycle bin took every metadata file and the local map cache.
  EXPECT_TRUE(std::filesystem::is_empty(app / "SparseSpatialMap"));
  EXPECT_FALSE(std::filesystem::exists(app / "SparseSpatialMapCache"));
}

}  // namespace
