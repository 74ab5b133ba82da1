// The three tools share their exit statuses (0 done, 1 a check or the work failed, 2 a bad command line or
// input file) and their --version, run as programs on files in a temp folder.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kPictures = std::string(ARMOD_TEST_DATA_DIR) + "/pictures/";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, not an
// error.
std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ToolExitStatusTest : public ::testing::Test {
 protected:
  // Runs the program with `arguments` (a shell word list, with @ for the temp folder) in the temp folder;
  // its exit status, with its output in out_ and err_.
  int Run(const std::string& program, std::string arguments) {
    // Every @ in the arguments becomes the folder's path, so an argument cannot hold a literal
    // one. The program string is left as it is.
    for (std::size_t at = arguments.find('@'); at != std::string::npos; at = arguments.find('@', at + 1))
      arguments.replace(at, 1, temp_.Path().string());
    // Standard input is /dev/null, so a program that reads it gets the end of file at once instead
    // of hanging the test.
    const std::string command = "cd \"" + temp_.Path().string() + "\" && \"" + program + "\" " + arguments +
                                " > out.txt 2> err.txt < /dev/null";
    const int status = std::system(command.c_str());
    out_ = Read(temp_.Path() / "out.txt");
    err_ = Read(temp_.Path() / "err.txt");
    // -1 equals no expected status, so a command that did not end by a normal exit fails its case.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Each test gets its own folder, but the runs within one test share it: every Run overwrites
  // out.txt and err.txt, so out_ and err_ describe the last run only.
  armod::testing::TempFolder temp_;
  std::string out_;
  std::string err_;
};

TEST_F(ToolExitStatusTest, EveryToolSpeaksTheSameStatuses) {
  std::ofstream(temp_.Path() / "frames.txt") << "frames 1\n";
  // A well-formed script whose expectation cannot hold, since the object does not exist: it must
  // give 1, where the unknown command in bad.txt gives 2.
  std::ofstream(temp_.Path() / "check.txt") << "expect-children NoSuchObject 3\n";
  std::ofstream(temp_.Path() / "bad.txt") << "no-such-command\n";
  std::ofstream(temp_.Path() / "corrupt.zip") << "PK\x03\x04 not really a zip";
  // Run puts quotes around the program, so this string closes the first one after the path and
  // leaves its last one open for Run to close. That is how fixed options fit in front of each
  // case's arguments.
  const std::string player = std::string(ARMOD_AR_PLAYER) + "\" --no-render --app-data \"@/app";
  const std::string graf = kPictures + "graf1.png";
  const std::string tree = std::string(ARMOD_TEST_DATA_DIR) + "/video/tree.mp4";
  struct Case {
    const char* program;
    std::string arguments;
    int status;
  };
  // The cases pair up around the line between 1 and 2: missing.zip cannot be opened and gives 2,
  // while corrupt.zip exists but fails its check and gives 1. Likewise a minimum of 101 is refused
  // as a bad option with 2, while 99 is accepted and box.png falls short of it with 1.
  const Case cases[] = {
      {ARMOD_AR_PACK, "", 2},
      {ARMOD_AR_PACK, "--help", 0},
      {ARMOD_AR_PACK, "--no-such-option", 2},
      {ARMOD_AR_PACK, "no-such-command", 2},
      {ARMOD_AR_PACK, "help manifest", 0},
      {ARMOD_AR_PACK, "help no-such-topic", 2},
      {ARMOD_AR_PACK, "rate", 2},
      {ARMOD_AR_PACK, "rate --min 101 \"" + graf + "\"", 2},
      {ARMOD_AR_PACK, "rate missing.png", 2},
      {ARMOD_AR_PACK, "rate --min 90 \"" + graf + "\"", 0},
      {ARMOD_AR_PACK, "rate --min 99 \"" + kPictures + "box.png\"", 1},
      {ARMOD_AR_PACK, "check missing.zip", 2},
      {ARMOD_AR_PACK, "check corrupt.zip", 1},
      {ARMOD_AR_PACK, "build missing.json -o out.zip", 2},
      {ARMOD_AR_TRACK, "", 2},
      {ARMOD_AR_TRACK, "--help", 0},
      {ARMOD_AR_TRACK, "detect --target no-equals-sign \"" + graf + "\"", 2},
      {ARMOD_AR_TRACK, "detect --target graf=\"" + graf + "\" missing.png", 2},
      {ARMOD_AR_TRACK, "detect --target graf=\"" + graf + "\" \"" + graf + "\"", 0},
      {ARMOD_AR_TRACK,
       "track --target graf=\"" + graf + "\" --video \"" + tree + "\" --overlay @/no/such/o.mp4", 1},
      {ARMOD_AR_PLAYER, "--no-such-option", 2},
      {ARMOD_AR_PLAYER, "--help", 0},
      {ARMOD_AR_PLAYER, "--screen 0x0", 2},
      {player.c_str(), "--script missing.txt", 2},
      {player.c_str(), "--script bad.txt", 2},
      {player.c_str(), "--script check.txt", 1},
      {player.c_str(), "--script frames.txt", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.program, c.arguments), c.status) << c.program << " " << c.arguments << "\n" << err_;
    if (c.arguments == "--help") {
      EXPECT_THAT(out_, HasSubstr("Exit status: 0 done, 1 ")) << c.program;
    }
    // A failure says why on standard error.
    if (c.status != 0) {
      EXPECT_FALSE(err_.empty()) << c.program << " " << c.arguments;
    }
  }
}

TEST_F(ToolExitStatusTest, VersionNamesTheProjectVersion) {
  for (const auto& [program, name] :
       {std::pair{ARMOD_AR_PACK, "ar-pack"}, std::pair{ARMOD_AR_TRACK, "ar-track"},
        std::pair{ARMOD_AR_PLAYER, "ar-player"}}) {
    // An assertion, since out_ is worth comparing only after a run that succeeded. The output may
    // go on after the version, as only its start is compared.
    ASSERT_EQ(Run(program, "--version"), 0) << name << "\n" << err_;
    EXPECT_THAT(out_, StartsWith(std::string(name) + " " + ARMOD_PROJECT_VERSION)) << name;
  }
}

}  // namespace
