/*
 * Exercises FileService on real files: resolving paths, with or without a device root, then
 * reading, writing, appending, listing and deleting. Each FileServiceTest gets a new folder and a
 * new service, so a device root or write fault set in one test does not reach the next. Tests with
 * a device root pass paths as an app on the device would see them, while the others pass host
 * paths built by Local. Results are often checked directly through std::filesystem, so that a
 * mistake in the service cannot hide itself. Failures are expected as FileError with a text of the
 * form: operation, quoted path, reason. The FileServicePathTest cases call static helpers and need
 * no folder.
 */
#include "platform/engine/file_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Gives each test its own folder under the system temp folder and removes it afterwards.
class FileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device random;
    // The test name, process id and random number together keep test processes running at the same
    // time, and leftovers of a killed run, from sharing a folder.
    root_ = fs::temp_directory_path() / ("armod_file_service_" + std::string(info->name()) + "_" +
                                         std::to_string(::getpid()) + "_" + std::to_string(random()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure there instead of throwing, so an incomplete
    // clean-up does not fail a test that passed.
    std::error_code error;
    fs::remove_all(root_, error);
  }

  // An empty name gives the test folder with a trailing separator, which one of the tests below
  // uses to name a directory where a file is wanted.
  std::string Local(const std::string& name) const { return (root_ / name).string(); }

  // Bypasses the service, so that the exact bytes on disk, a byte order mark included, are chosen
  // by the test. Binary mode keeps them unchanged.
  static void WriteRaw(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
  }

  fs::path root_;
  FileService files_;
};

struct ResolveCase {
  std::string input;
  std::string expectedInsideRoot;  // empty means an error is expected
};

TEST_F(FileServiceTest, ResolvesInsideDeviceRoot) {
  files_.SetDeviceRoot(root_);
  const std::vector<ResolveCase> cases = {
      {"/storage/emulated/0/DCIM/a.jpg", "storage/emulated/0/DCIM/a.jpg"},
      {"/storage/./emulated/../emulated/0", "storage/emulated/0"},
      {"/a/b/../c", "a/c"},
      {"/", ""},
      {"/a/..", ""},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(c.input);
    // An empty expectation stands for the root itself, as for "/" and "/a/..". It is compared with
    // root_ directly because root_ / "" would end in a separator and count as a different path.
    const fs::path expected = c.expectedInsideRoot.empty() ? root_ : root_ / c.expectedInsideRoot;
    EXPECT_EQ(files_.Resolve(c.input), expected);
  }
}

TEST_F(FileServiceTest, RejectsPathsThatClimbAboveDeviceRoot) {
  files_.SetDeviceRoot(root_);
  // Climbing is judged along the way, not by where the path might end up: "/a/../../b" goes down
  // one level, back to the root, then above it, and is refused although a name follows.
  const std::vector<std::string> escapes = {
      "/../../etc/passwd", "/..", "/a/../../b", "/storage/../../x", "/./../x", "/a/b/../../../etc",
  };
  for (const std::string& path : escapes) {
    SCOPED_TRACE(path);
    // One matcher serves all three calls, as reading and writing must refuse such a path with the
    // same reason as Resolve. The path is quoted as the caller gave it, not as a host path.
    const auto climbs =
        ThrowsMessage<FileError>(HasSubstr("\"" + path + "\": path climbs above the device root"));
    EXPECT_THAT([&] { files_.Resolve(path); }, climbs);
    EXPECT_THAT([&] { files_.ReadAllText(path); }, climbs);
    EXPECT_THAT([&] { files_.WriteAllText(path, "x"); }, climbs);
  }
}

TEST_F(FileServiceTest, ResolveLeavesRelativeAndUnrootedPathsAsGiven) {
  // Without a device root an absolute path is a host path and stays as it is. With one set, only
  // absolute paths are moved below it; relative ones are left alone, and std::nullopt switches the
  // mapping off again.
  EXPECT_EQ(files_.Resolve("/storage/a.jpg"), fs::path("/storage/a.jpg"));
  files_.SetDeviceRoot(root_);
  EXPECT_EQ(files_.Resolve("data/a.json"), fs::path("data/a.json"));
  files_.SetDeviceRoot(std::nullopt);
  EXPECT_EQ(files_.Resolve("/storage/a.jpg"), fs::path("/storage/a.jpg"));
}

TEST_F(FileServiceTest, RejectsEmptyAndNulPaths) {
  EXPECT_THAT([&] { files_.Resolve(""); }, ThrowsMessage<FileError>(HasSubstr("empty path")));
  // The NUL is added as a std::string of length 1, since a literal would end at it. Passed on to
  // the system as a C string, the path would name "a.txt", which is why the test then makes sure
  // that no such file was created.
  EXPECT_THAT([&] { files_.WriteAllText(Local("a.txt") + std::string(1, '\0') + ".jpg", "x"); },
              ThrowsMessage<FileError>(HasSubstr("a.txt\\x00.jpg\": path contains a NUL byte")))
      << "the NUL is shown, so the message does not end at it";
  EXPECT_FALSE(fs::exists(root_ / "a.txt"));
  // Asking whether an empty path exists is a question with the answer no, not an error as it is
  // for Resolve.
  EXPECT_FALSE(files_.Exists(""));
}

TEST_F(FileServiceTest, DeviceRootOperationsStayInsideRoot) {
  files_.SetDeviceRoot(root_);
  // Creates the whole chain of missing folders; the write that follows relies on it, because
  // writing does not create parent folders.
  files_.CreateDirectory("/storage/emulated/0/DCIM");
  files_.WriteAllText("/storage/emulated/0/DCIM/a.txt", "hello");
  EXPECT_EQ(files_.ReadAllText("/storage/emulated/0/DCIM/a.txt"), "hello");
  EXPECT_TRUE(fs::is_regular_file(root_ / "storage/emulated/0/DCIM/a.txt"));
  EXPECT_TRUE(files_.FileExists("/storage/emulated/0/DCIM/a.txt"));
  EXPECT_TRUE(files_.DirectoryExists("/storage/emulated/0"));
  EXPECT_FALSE(files_.FileExists("/storage/emulated/0"));
  // Listed paths come back in the form the caller used, without the host folder in front, so they
  // can be handed straight to the next call.
  EXPECT_EQ(files_.ListFiles("/storage/emulated/0/DCIM"),
            std::vector<std::string>{"/storage/emulated/0/DCIM/a.txt"});
}

TEST_F(FileServiceTest, ReadAllTextSkipsByteOrderMark) {
  // The mark takes 3 bytes and the text 7. ReadAllText drops the mark and returns the 7, while
  // ReadAllBytes returns the file as it is, hence the 10 below.
  WriteRaw(root_ / "bom.txt", "\xEF\xBB\xBF{\"a\":1}");
  WriteRaw(root_ / "plain.txt", "{\"a\":1}");
  EXPECT_EQ(files_.ReadAllText(Local("bom.txt")), "{\"a\":1}");
  EXPECT_EQ(files_.ReadAllText(Local("plain.txt")), "{\"a\":1}");
  EXPECT_EQ(files_.ReadAllBytes(Local("bom.txt")).size(), 10u);
}

TEST_F(FileServiceTest, WriteReplacesFileWithoutLeavingTempFiles) {
  const std::string path = Local("data.bin");
  files_.WriteAllText(path, "a much longer original content");
  // Shorter than what it replaces, so a write that failed to cut the file to its new length would
  // leave the end of the old text behind.
  files_.WriteAllText(path, "new");
  EXPECT_EQ(files_.ReadAllText(path), "new");

  // Includes 0 and 255, which would be lost or changed if the bytes were handled as text or as a C
  // string.
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 255};
  files_.WriteAllBytes(path, bytes);
  EXPECT_EQ(files_.ReadAllBytes(path), bytes);

  // A write goes through a temporary file that is renamed over the target, so the folder is listed
  // to see that just the target is left.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"data.bin"});
}

TEST_F(FileServiceTest, FailedWriteLeavesExistingFileIntact) {
  files_.CreateDirectory(Local("folder"));
  EXPECT_THAT([&] { files_.WriteAllText(Local("folder"), "x"); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("WriteAllText \"" + Local("folder") + "\": Is a directory")));
  EXPECT_TRUE(fs::is_directory(root_ / "folder"));
  EXPECT_THAT([&] { files_.WriteAllText(Local("missing/a.txt"), "x"); },
              ::testing::ThrowsMessage<FileError>(::testing::HasSubstr(
                  "WriteAllText \"" + Local("missing/a.txt") + "\": No such file or directory")));
  // The one entry is "folder": neither failed write may leave a temporary file next to its target.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST_F(FileServiceTest, InjectedWriteFaultsLeaveTheOldFileWholeAndNoTemporaryFile) {
  struct Case {
    const char* name;
    // The fields are the step to fail, which occurrence of that step, the errno to report, and
    // whether part of the data is still written before the failure.
    WriteFault fault;
    const char* reason;
  };
  // The cases go through the write in its stages, up to the rename. Until the rename succeeds the
  // target has not been touched, so a failure at any of these steps must leave the old content.
  const Case cases[] = {
      {"a full disk on the first write", {WriteStep::Write, 1, ENOSPC, false}, "No space left on device"},
      {"a write cut short", {WriteStep::Write, 1, EIO, true}, "Input/output error"},
      {"a failed sync", {WriteStep::Sync, 1, EIO, false}, "Input/output error"},
      {"a failed flush on close", {WriteStep::Flush, 1, ENOSPC, false}, "No space left on device"},
      {"a read-only file system at the rename",
       {WriteStep::Rename, 1, EROFS, false},
       "Read-only file system"},
  };
  const std::string path = Local("data.bin");
  const std::string old = "the old content, whole";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the old content in each round, since the previous one ended by writing "next". It
    // has to come before SetWriteFault, or this write would use up the fault.
    files_.WriteAllText(path, old);
    files_.SetWriteFault(c.fault);
    try {
      files_.WriteAllText(path, "the new content that does not arrive");
      ADD_FAILURE() << "the write succeeded";
    } catch (const FileError& e) {
      // Compares the whole message, so it must name the path the caller gave and not that of the
      // temporary file the fault struck.
      EXPECT_EQ(std::string(e.what()), "WriteAllText \"" + path + "\": " + c.reason);
    }
    EXPECT_EQ(files_.ReadAllText(path), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1)
        << "no temporary file";
    files_.WriteAllText(path, "next");
    EXPECT_EQ(files_.ReadAllText(path), "next") << "a fault fires once";
  }
}

TEST_F(FileServiceTest, AnInjectedFaultWaitsForTheNthStepOfItsKind) {
  // The count covers renames only: writing "a" is the first, the append has none, "b" is the
  // second, and so "c" is the write that fails.
  files_.SetWriteFault(WriteFault{WriteStep::Rename, 3, EIO, false});
  files_.WriteAllText(Local("a"), "1");
  files_.AppendAllText(Local("log"), "appends do not rename\n");
  files_.WriteAllText(Local("b"), "2");
  EXPECT_THAT([&] { files_.WriteAllText(Local("c"), "3"); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("WriteAllText \"" + Local("c") + "\": Input/output error")));
  EXPECT_FALSE(fs::exists(root_ / "c"));

  // An append works on the file itself, without a temporary copy, so a short write does show: of
  // the ten characters the first five stay, "01234", after the line already there.
  files_.SetWriteFault(WriteFault{WriteStep::Write, 1, ENOSPC, true});
  EXPECT_THAT([&] { files_.AppendAllText(Local("log"), "0123456789"); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("AppendAllText \"" + Local("log") + "\": No space left on device")));
  EXPECT_EQ(files_.ReadAllText(Local("log")), "appends do not rename\n01234") << "an append cut short";

  files_.SetWriteFault(WriteFault{WriteStep::Sync, 1, EIO, false});
  // Clears the fault before a sync has used it up, so the next write goes through as usual.
  files_.SetWriteFault(std::nullopt);
  files_.WriteAllText(Local("d"), "4");
  EXPECT_EQ(files_.ReadAllText(Local("d")), "4") << "a cleared fault never fires";
}

TEST_F(FileServiceTest, AppendCreatesThenExtends) {
  const std::string path = Local("log.txt");
  files_.AppendAllText(path, "one\n");
  files_.AppendAllText(path, "two\n");
  EXPECT_EQ(files_.ReadAllText(path), "one\ntwo\n");
  // Appending creates a missing file but not a missing folder.
  EXPECT_THAT([&] { files_.AppendAllText(Local("missing/log.txt"), "x"); },
              ::testing::ThrowsMessage<FileError>(::testing::HasSubstr(
                  "AppendAllText \"" + Local("missing/log.txt") + "\": No such file or directory")));
}

TEST_F(FileServiceTest, ListsFilesAndDirectoriesSeparately) {
  files_.CreateDirectory(Local("dir/sub1"));
  files_.CreateDirectory(Local("dir/sub2"));
  for (const char* name : {"a.txt", "b.jpg", "c"})
    files_.WriteAllText(Local(std::string("dir/") + name), "x");

  const std::string dir = Local("dir");
  const std::vector<std::string> listedFiles = files_.ListFiles(dir);
  // The trailing slash is deliberate: the results must still read dir + "/sub1", without a doubled
  // separator.
  const std::vector<std::string> listedDirs = files_.ListDirectories(dir + "/");
  // Compared as sets because a directory listing comes in no fixed order.
  EXPECT_EQ(std::set<std::string>(listedFiles.begin(), listedFiles.end()),
            (std::set<std::string>{dir + "/a.txt", dir + "/b.jpg", dir + "/c"}));
  EXPECT_EQ(std::set<std::string>(listedDirs.begin(), listedDirs.end()),
            (std::set<std::string>{dir + "/sub1", dir + "/sub2"}));
}

TEST_F(FileServiceTest, MissingOrWrongTargetsThrowNamingOperationAndPath) {
  const std::string missing = Local("missing");
  files_.WriteAllText(Local("file.txt"), "x");
  // Caught by hand, as the matcher used below looks only at the message and here Path() is checked
  // too.
  try {
    files_.ListFiles(missing);
    FAIL() << "expected FileError";
  } catch (const FileError& error) {
    EXPECT_NE(std::string(error.what()).find("ListFiles"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos);
    EXPECT_EQ(error.Path(), missing);
  }
  EXPECT_THAT([&] { files_.ListDirectories(missing); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("ListDirectories \"" + missing + "\": No such file or directory")));
  EXPECT_THAT([&] { files_.ListFiles(Local("file.txt")); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("ListFiles \"" + Local("file.txt") + "\": Not a directory")));
  EXPECT_THAT([&] { files_.ReadAllText(missing); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("ReadAllText \"" + missing + "\": No such file or directory")));
  // Local("") is the test folder with a trailing separator, so this reads a directory: opening one
  // for reading can succeed on Linux, and the error must be reported all the same.
  EXPECT_THAT([&] { files_.ReadAllBytes(Local("")); },
              ::testing::ThrowsMessage<FileError>(::testing::HasSubstr(
                  "ReadAllBytes \"" + Local("") + "\": Is a directory")));  // the temp folder itself
  EXPECT_THAT([&] { files_.CreateDirectory(Local("file.txt")); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("CreateDirectory \"" + Local("file.txt") + "\": Not a directory")));
  // The refused CreateDirectory and ListFiles calls on this file must not have changed it.
  EXPECT_EQ(files_.ReadAllText(Local("file.txt")), "x");
}

TEST_F(FileServiceTest, DeleteFileAndDirectory) {
  files_.WriteAllText(Local("a.txt"), "x");
  files_.DeleteFile(Local("a.txt"));
  EXPECT_FALSE(files_.Exists(Local("a.txt")));
  // Deleting something already gone counts as done, for files here and for folders at the end, so
  // callers need not check first.
  EXPECT_NO_THROW(files_.DeleteFile(Local("a.txt")));

  files_.CreateDirectory(Local("d/e"));
  files_.WriteAllText(Local("d/e/f.txt"), "x");
  EXPECT_THAT([&] { files_.DeleteFile(Local("d")); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("DeleteFile \"" + Local("d") + "\": Is a directory")));
  // With false only an empty folder may be removed; the nested file is checked afterwards to show
  // that the refusal came before anything was deleted.
  EXPECT_THAT([&] { files_.DeleteDirectory(Local("d"), false); },
              ::testing::ThrowsMessage<FileError>(
                  ::testing::HasSubstr("DeleteDirectory \"" + Local("d") + "\": Directory not empty")));
  EXPECT_TRUE(files_.FileExists(Local("d/e/f.txt")));
  files_.DeleteDirectory(Local("d"), true);
  EXPECT_FALSE(files_.Exists(Local("d")));
  EXPECT_NO_THROW(files_.DeleteDirectory(Local("d"), true));
}

TEST_F(FileServiceTest, RefusesToDeleteDeviceRoot) {
  files_.SetDeviceRoot(root_);
  files_.WriteAllText("/keep.txt", "x");
  // "/a/.." is here because it only turns out to be the root once resolved; comparing the caller's
  // text with "/" would miss it and empty the whole device root.
  for (const char* root : {"/", "/a/.."}) {
    EXPECT_THAT([&] { files_.DeleteDirectory(root, true); },
                ThrowsMessage<FileError>(HasSubstr("refusing to delete a root folder")))
        << root;
  }
  EXPECT_TRUE(files_.FileExists("/keep.txt"));
}

struct PathHelperCase {
  std::string path;
  std::string directory;
  std::string fileName;
  std::string withoutExtension;
  std::string extension;
};

TEST(FileServicePathTest, SplitsCallerPaths) {
  // Only the last dot starts an extension, so "b.tar.gz" splits into "b.tar" and ".gz". A leading
  // dot belongs to the name, as in ".profile", and a final dot gives no extension but is still
  // dropped from the bare name. A path ending in a slash has an empty file name.
  const std::vector<PathHelperCase> cases = {
      {"a/b/c.txt", "a/b", "c.txt", "c", ".txt"},
      {"c.txt", "", "c.txt", "c", ".txt"},
      {"/c.txt", "/", "c.txt", "c", ".txt"},
      {"a/b/", "a/b", "", "", ""},
      {"a/b.tar.gz", "a", "b.tar.gz", "b.tar", ".gz"},
      {"a.d/file", "a.d", "file", "file", ""},
      {"/x/.profile", "/x", ".profile", ".profile", ""},
      {"name.", "", "name.", "name", ""},
      {"", "", "", "", ""},
  };
  for (const PathHelperCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileService::GetDirectoryName(c.path), c.directory);
    EXPECT_EQ(FileService::GetFileName(c.path), c.fileName);
    EXPECT_EQ(FileService::GetFileNameWithoutExtension(c.path), c.withoutExtension);
    EXPECT_EQ(FileService::GetExtension(c.path), c.extension);
  }
}

TEST(FileServicePathTest, Combines) {
  // Each row holds the two parts and the expected result. A second part that starts with a slash
  // replaces the first, so "a" and "/b" give "/b"; an empty part adds no separator.
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b", "a/b"}, {"a/", "b", "a/b"}, {"a", "/b", "/b"},
      {"", "b", "b"},    {"a", "", "a"},     {"/storage/0", "DCIM/x.jpg", "/storage/0/DCIM/x.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0] + " + " + c[1]);
    EXPECT_EQ(FileService::Combine(c[0], c[1]), c[2]);
  }
}

TEST(FileServicePathTest, TellsWhetherAPathLiesInAFolderByWholeNames) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // Whole names are compared, not characters: "/data/shipped_user" begins with the text
  // "/data/shipped" but is a different folder. Doubled and trailing slashes make no difference,
  // ".." is worked out before comparing, a folder lies in itself, and an empty folder contains
  // nothing.
  const Case cases[] = {
      {"/data/shipped", "/data/shipped", true},
      {"/data/shipped/cube/cube", "/data/shipped", true},
      {"/data/shipped/cube", "/data/shipped/", true},
      {"/data/shipped//cube", "/data/shipped", true},
      {"/data/shipped_user/ar_files/models", "/data/shipped", false},
      {"/data/shippedx", "/data/shipped", false},
      {"/data", "/data/shipped", false},
      {"/data/shipped/../other", "/data/shipped", false},
      {"shipped/cube", "shipped", true},
      {"/data/shipped", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
    EXPECT_EQ(FileService::IsInFolder(c.path, c.folder), c.inside);
  }
}

}  // namespace
}  // namespace engine
