// The editor's tours through ar-player, as a user drives them: scan, upload with one failure and a retry,
// list, select, preview, delete one, recycle bin; and placing props, saving them and finding them again,
// also in a second run.

#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Runs ar-player on the editor's scene with the app data folder `app`; its exit status, or -1 when it did
// not exit. Standard error goes to `err`.
int RunPlayer(const std::filesystem::path& app, const std::filesystem::path& popups,
              const std::string& script, const std::filesystem::path& err, const std::string& options = "") {
  const std::string command = std::string(AR_PLAYER) + " --no-render " + options + " --app-data " +
                              app.string() + " --shipped-data " + ARMOD_SHIPPED_DATA_DIR +
                              " --scene SpatialMap_SparseSpatialMap --clock 2024-03-05T14:07 --popups " +
                              popups.string() + " --script " + script + " > " +
                              (err.parent_path() / "out.txt").string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(SparseMapEditorTourTest, TheTourRunsToItsEndAndEachUploadReportsOnce) {
  armod::testing::TempFolder temp;
  const auto app = temp.Path() / "app";
  const auto popups = temp.Path() / "popups.jsonl";
  const auto err = temp.Path() / "err.txt";
  ASSERT_EQ(RunPlayer(app, popups, EDITOR_TOUR, err), 0) << ReadAll(err);
  const std::string shown = ReadAll(popups);
  EXPECT_EQ(Count(shown, "\"Fail to generate Map\\n error: server down\""), 1) << shown;
  EXPECT_EQ(Count(shown, "\"Map Generated\""), 2) << shown;
  EXPECT_EQ(Count(shown, "Load map {name = Second map, id = "), 1) << shown;
  // The recycle bin took every metadata file and the local map cache.
  EXPECT_TRUE(std::filesystem::is_empty(app / "SparseSpatialMap"));
  EXPECT_FALSE(std::filesystem::exists(app / "SparseSpatialMapCache"));
}

// The props tour places a Cube and a Video, moves the Cube, saves, finds both again, previews the video and
// deletes the Video; a second run of the player on the same app data finds the Cube where it was saved.
TEST(SparseMapEditorTourTest, PropsPlacedAndSavedAreFoundAgainInASecondRun) {
  armod::testing::TempFolder temp;
  const auto app = temp.Path() / "app";
  const auto err = temp.Path() / "err.txt";
  ASSERT_EQ(RunPlayer(app, temp.Path() / "popups.jsonl", EDITOR_PROPS_TOUR, err), 0) << ReadAll(err);
  std::vector<std::filesystem::path> metas;
  for (const auto& entry : std::filesystem::directory_iterator(app / "SparseSpatialMap"))
    metas.push_back(entry.path());
  ASSERT_EQ(metas.size(), 1u);
  const std::string saved = ReadAll(metas[0]);
  EXPECT_EQ(Count(saved, "\"Name\":\"Cube\""), 1) << saved;
  EXPECT_EQ(Count(saved, "\"Name\":\"Video\""), 0) << saved;

  const auto second = temp.Path() / "second.txt";
  std::ofstream(second) << "press \"MapGrid/=Room\"\n"
                           "press Edit\n"
                           "wait-popup Load map {name = Room\n"
                           "frames 1\n"
                           "expect-position -l Cube -0.25 0.1 2\n"
                           "expect Video absent\n";
  const auto popups = temp.Path() / "second-popups.jsonl";
  ASSERT_EQ(RunPlayer(app, popups, second.string(), err), 0) << ReadAll(err);
  EXPECT_EQ(Count(ReadAll(popups), "Load map {name = Room, id = "), 1);
  EXPECT_EQ(ReadAll(metas[0]), saved) << "opening the map changes nothing on disk";
}

// Scans and uploads the map "Room", opens it in the edit view, drags a Video onto it and switches its
// video on; then waits for it to play from `url`, saves and previews the map with the video playing.
std::string PlaceAndPreviewAVideo(const std::string& url) {
  return "sim points-wall 2\n"
         "press Create\n"
         "wait SaveButton usable\n"
         "press SaveButton\n"
         "press MapNameInput\n"
         "backspace 30\n"
         "type Room\n"
         "press UploadOKButton\n"
         "wait-popup Map Generated\n"
         "wait MainView shown\n"
         "frames 1\n"
         "press \"MapGrid/=Room\"\n"
         "press Edit\n"
         "wait-popup Localized map {name = Room}\n"
         "drag @CellVideo 740 1160 6\n"
         "expect Video shown\n"
         "press VideoPlayable\n"
         "wait-video Video/Screen playing " +
         url +
         "\n"
         "press SaveProps\n"
         "press EditView/BackButton\n"
         "wait MainView shown\n"
         "frames 1\n"
         "press \"MapGrid/=Room\"\n"
         "press Preview\n"
         "wait-popup Localized map {name = Room}\n"
         "wait-video Video/Screen playing " +
         url + "\n";
}

struct stat StatOf(const std::filesystem::path& path) {
  struct stat s {};
  EXPECT_EQ(::stat(path.c_str(), &s), 0) << path;
  return s;
}

// Android 28 plays a copy of the shipped video from the app data folder: the first run writes it and plays
// it once it is complete; a second run plays the copy at once and leaves it as it is.
TEST(SparseMapEditorTourTest, OnAndroid28TheVideoPlaysFromItsCopyInTheAppData) {
  armod::testing::TempFolder temp;
  const auto app = temp.Path() / "app";
  const auto err = temp.Path() / "err.txt";
  const auto copy = app / "SampleVideos" / "sample.mp4";
  const std::string url = "file://" + copy.string();
  const std::string android28 = "--platform android --android-api 28";
  const auto first = temp.Path() / "first.txt";
  std::ofstream(first) << PlaceAndPreviewAVideo(url);
  const auto popups = temp.Path() / "popups.jsonl";
  ASSERT_EQ(RunPlayer(app, popups, first.string(), err, android28), 0) << ReadAll(err);
  ASSERT_TRUE(std::filesystem::is_regular_file(copy));
  EXPECT_EQ(ReadAll(copy),
            ReadAll(std::filesystem::path(ARMOD_SHIPPED_DATA_DIR) / "SampleVideos" / "sample.mp4"))
      << "the copy is the shipped file";
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(copy.parent_path()))
    ++entries;
  EXPECT_EQ(entries, 1) << "the copy's folder holds no temporary file";
  EXPECT_EQ(Count(ReadAll(popups), "Use web video"), 0) << "no notice below Android 29";
  const struct stat before = StatOf(copy);

  const auto second = temp.Path() / "second.txt";
  std::ofstream(second) << "press \"MapGrid/=Room\"\n"
                           "press Preview\n"
                           "wait-popup Load map {name = Room\n"
                           "frames 1\n"
                           "expect-video Video/Screen playing " +
                               url + "\n";
  ASSERT_EQ(RunPlayer(app, temp.Path() / "second-popups.jsonl", second.string(), err, android28), 0)
      << ReadAll(err);
  const struct stat after = StatOf(copy);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the copy was replaced";
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// From Android 29 on the video plays from the web with a notice, and nothing is copied.
TEST(SparseMapEditorTourTest, OnAndroid29TheVideoPlaysFromTheWebWithANotice) {
  armod::testing::TempFolder temp;
  const auto app = temp.Path() / "app";
  const auto err = temp.Path() / "err.txt";
  const auto script = temp.Path() / "script.txt";
  std::ofstream(script) << PlaceAndPreviewAVideo("https://media.example.com/lumo/video/sample.mp4");
  const auto popups = temp.Path() / "popups.jsonl";
  ASSERT_EQ(RunPlayer(app, popups, script.string(), err, "--platform android --android-api 29"), 0)
      << ReadAll(err);
  const std::string shown = ReadAll(popups);
  EXPECT_GE(
      Count(shown,
            "\"Use web video to workaround Kavo VideoPlayer bug on Android Q\\nthe video play may be slow\""),
      1)
      << shown;
  EXPECT_FALSE(std::filesystem::exists(app / "SampleVideos")) << "a web video copies nothing";
}

}  // namespace
