// The log overlay: the latest information lines on screen, every message with its stack trace in a file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "capture/debug_test.h"
#include "platform/engine/file_service.h"
#include "platform/ui/immediate_gui.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// 31 January 2024, 09:05:07 local time.
std::chrono::system_clock::time_point LocalTime() {
  return armod::testing::LocalTime(2024, 1, 31, 9, 5, 7);
}

// Binary mode keeps the line ends as they were written. A file that cannot be opened also gives an
// empty string, so a test that expects "" must check separately that the file exists.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// getline ends a line at each newline and adds nothing after the last one, so "a\n\n" gives "a"
// and "". That is why the expected lists below end in one empty line and not two.
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(Read(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A disk that takes `budget` more bytes, then fails, until it is given more.
struct FlakyDisk {
  engine::FileService* files = nullptr;
  // The largest size_t stands for a disk that does not fill up during a test.
  std::size_t budget = static_cast<std::size_t>(-1);
  // Counts refused writes, which shows how often the overlay tried, even when it logs nothing
  // about it.
  int failures = 0;

  // The returned function keeps a pointer to this disk, so the disk must outlive the overlay that
  // writes through it.
  DebugTest::Writer Writer() {
    return [this](const std::string& path, std::string_view text, std::size_t& written) {
      // With budget 3 and the text "alpha\n", "alp" is written, the budget drops to 0 and the call
      // throws.
      const std::size_t take = std::min(budget, text.size());
      // The part that fits is appended and reported through written before the throw. Without that
      // count the caller could not tell where to go on, and would repeat or lose characters.
      files->AppendAllText(path, text.substr(0, take), &written);
      budget -= take;
      if (take < text.size()) {
        ++failures;
        throw engine::FileError("AppendAllText", path, "No space left on device");
      }
    };
  }
};

// The clock is fixed in the constructor, before an overlay exists, because the overlay names its
// file after the time of its creation.
class DebugOverlayTest : public armod::testing::EngineTest {
 protected:
  DebugOverlayTest() { Engine().Clock().Set(LocalTime()); }

  DebugTest& Add(DebugTest::Writer writer = {}) {
    // The writer is set while the component is being added, so the first write already goes
    // through it. An empty writer leaves the overlay's own in place.
    return *Engine().CreateObject("DebugTest").AddComponentWith<DebugTest>([&](DebugTest& d) {
      if (writer) d.SetWriter(std::move(writer));
    });
  }
  std::string InAppData(const std::string& name) const { return (AppDataPath() / name).string(); }

  // Outlives the scripts that write through it, which write once more when the engine shuts down.
  FlakyDisk disk_{&Engine().Files()};
};

TEST_F(DebugOverlayTest, TheFileStartsWithItsPathAndTheEmptyStackTraceOfThatLine) {
  DebugTest& overlay = Add();
  EXPECT_EQ(overlay.outpath, InAppData("20240131090507.txt"));
  EXPECT_TRUE(fs::exists(overlay.outpath)) << "made when the script is created";
  // The path line has been neither written nor shown yet; it reaches the file with the first
  // frame.
  EXPECT_EQ(Read(overlay.outpath), "");
  StepFrames();
  // A message is written as its text and a newline, then its stack trace and a newline. With an
  // empty trace that gives the path followed by a blank line.
  EXPECT_EQ(Read(overlay.outpath), overlay.outpath + "\n\n");
  EXPECT_THAT(DebugTest::Lines(), ElementsAre(overlay.outpath));
}

TEST_F(DebugOverlayTest, InformationLinesReachTheScreenAndTheFileWarningsAndErrorsOnlyTheFile) {
  DebugTest& overlay = Add();
  StepFrames();
  Engine().GetLog().Warning("careful");
  Engine().GetLog().Write(engine::LogLevel::Error, "broken", "at frame 1\nat frame 2");
  Engine().GetLog().Info("plain");
  StepFrames();
  EXPECT_THAT(DebugTest::Lines(), ElementsAre(overlay.outpath, "plain"));
  // The blank lines are the empty traces of the path, "careful" and "plain". "broken" has a trace
  // of two lines, so no blank line follows it.
  EXPECT_THAT(FileLines(overlay.outpath), ElementsAre(overlay.outpath, "", "careful", "", "broken",
                                                      "at frame 1", "at frame 2", "plain", ""));
}

TEST_F(DebugOverlayTest, TheTwentySecondLineEvictsTheFirst) {
  Add();
  StepFrames();  // the path is line 1
  for (int i = 2; i <= 21; ++i) Engine().GetLog().Info("line " + std::to_string(i));
  ASSERT_EQ(DebugTest::Lines().size(), 21u);
  Engine().GetLog().Info("line 22");
  const auto lines = DebugTest::Lines();
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines.front(), "line 2");
  EXPECT_EQ(lines.back(), "line 22");
}

TEST_F(DebugOverlayTest, LogJoinsItsValuesWithCommas) {
  Add();
  DebugTest::Log({1, 2, 3});
  DebugTest::Log({std::string("a"), 0.5f, true});
  // The path is missing here because no frame has run since the overlay was added. A bool is
  // printed as "True".
  EXPECT_THAT(DebugTest::Lines(), ElementsAre("1, 2, 3", "a, 0.5, True"));
}

TEST_F(DebugOverlayTest, LabelsAreRedOfSize26OldestOnTop) {
  Add();
  StepFrames();
  Engine().GetLog().Info("second");
  Engine().GetLog().Info("third");
  StepFrames();
  const auto& labels = Engine().Service<ui::ImmediateGui>().Labels();
  // Three labels: the path, "second" and "third".
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[1].text, "second");
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(labels[i].style.textColor, engine::kRed);
    EXPECT_EQ(labels[i].style.fontSize, 26);
    EXPECT_FALSE(labels[i].style.background);
    EXPECT_EQ(labels[i].color, engine::kRed);
    if (i > 0) {
      // A smaller Top() means lower on the screen, because y grows upwards in these rectangles.
      EXPECT_LT(labels[i].rect.Top(), labels[i - 1].rect.Top()) << "each below the one before";
    }
  }
  // Low on the screen, the newest on the band's lower edge, all on the band.
  EXPECT_FLOAT_EQ(labels.back().rect.y, DebugTest::kBandBottom);
  for (const auto& label : labels) EXPECT_EQ(label.style.backdrop, DebugTest::kBandColor);
}

TEST_F(DebugOverlayTest, LinesSurviveANewInstance) {
  DebugTest& first = Add();
  StepFrames();
  Engine().GetLog().Info("kept");
  // Destroys the first overlay and its object, but the engine lives on. The lines belong to the
  // engine's run and not to one instance, so the next overlay must find them.
  Engine().Destroy(first.Owner());
  StepFrames();
  DebugTest& second = Add();
  StepFrames();
  // The old path, "kept" and the new path stand in the order they were logged.
  EXPECT_THAT(DebugTest::Lines(), ElementsAre(InAppData("20240131090507.txt"), "kept", second.outpath));
}

// A name counts as taken if it is on disk or was used earlier in the run. In the last row the
// plain name is on disk, the two earlier starts take _2 and _3, and the third gets _4.
TEST_F(DebugOverlayTest, AFileNameIsNeverTakenTwice) {
  struct Case {
    const char* name;
    std::vector<std::string> onDisk;
    int earlierStarts;  // instances made before in this run, within the same second
    std::string expected;
  };
  const Case cases[] = {
      {"a fresh second", {}, 0, "20240131090507.txt"},
      {"a file from an earlier run", {"20240131090507.txt"}, 0, "20240131090507_2.txt"},
      {"two files from earlier runs",
       {"20240131090507.txt", "20240131090507_2.txt"},
       0,
       "20240131090507_3.txt"},
      {"a second start in the same second", {}, 1, "20240131090507_2.txt"},
      {"a third start, after a file from an earlier run", {"20240131090507.txt"}, 2, "20240131090507_4.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own folder and engine, so names taken in one row cannot push up the number
    // in the next.
    armod::testing::TempFolder folder;
    for (const auto& name : c.onDisk) std::ofstream(folder.Path() / name) << "earlier";
    engine::Engine engine;
    engine.SetAppDataFolder(folder.Path().string());
    engine.Clock().Set(LocalTime());
    std::string outpath;
    // Runs earlierStarts + 1 times and keeps the last path, which is the one compared.
    for (int i = 0; i <= c.earlierStarts; ++i) {
      auto& object = engine.CreateObject("DebugTest");
      outpath = object.AddComponent<DebugTest>()->outpath;
      engine.Destroy(object);
      // Lets the destruction take effect before the next instance is made. The step is 0.01 s, so
      // even three starts stay well within the same second.
      engine.Step(0.01f);
    }
    EXPECT_EQ(outpath, (folder.Path() / c.expected).string());
    // The earlier files must still hold their text, which rules out both overwriting and
    // appending.
    for (const auto& name : c.onDisk) EXPECT_EQ(Read((folder.Path() / name).string()), "earlier") << name;
  }
}

TEST_F(DebugOverlayTest, AWriteThatFailsPartwayThenRecoversWritesEachEntryOnce) {
  FlakyDisk& disk = disk_;
  DebugTest& overlay = Add(disk.Writer());
  StepFrames();
  Engine().GetLog().Info("alpha");
  Engine().GetLog().Info("bravo");
  // The disk fills in the middle of "alpha"'s line.
  disk.budget = 3;
  // "alp" reaches the file and the rest of the entry stays in the waiting list.
  StepFrames();
  EXPECT_EQ(disk.failures, 1);
  // This error is heard by the overlay as well, so it joins the waiting entries behind "bravo" and
  // shows up in the file later.
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error), ElementsAre(HasSubstr("No space left on device")));
  // Still full: tried again every frame, the error raised only once.
  disk.budget = 0;
  Engine().GetLog().Info("charlie");
  // One try in each of the three frames brings the failures from 1 to 4, while the logged errors
  // stay at one.
  StepFrames(3);
  EXPECT_EQ(disk.failures, 4);
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error).size(), 1u);
  // Room again, but only for part of what waits; then all of it.
  disk.budget = 10;
  // Ten bytes take "ha\n", a blank line and "bravo\n", that is 3 + 1 + 6. The blank line after
  // "bravo" and what follows wait for the next frame.
  StepFrames();
  disk.budget = static_cast<std::size_t>(-1);
  StepFrames();
  EXPECT_TRUE(DebugTest::WaitingEntries().empty());
  const auto lines = FileLines(overlay.outpath);
  // Guards the reads up to lines[6] below. The total is left open, as the error entry may bring
  // trace lines of its own.
  ASSERT_GE(lines.size(), 7u);
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 6),
              ElementsAre(overlay.outpath, "", "alpha", "", "bravo", ""));
  EXPECT_THAT(lines[6], HasSubstr("No space left on device"));
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2], "charlie");
  // Looks for entries repeated by the retries. "charlie" was queued while the disk was full and
  // had been refused in several frames.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "alpha"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "charlie"), 1);
}

// Raised once per failure: after writing recovered, the next failure is raised again.
TEST_F(DebugOverlayTest, AFailureAfterARecoveryIsRaisedAgain) {
  FlakyDisk& disk = disk_;
  Add(disk.Writer());
  StepFrames();
  Engine().GetLog().Info("alpha");
  disk.budget = 0;
  // Two failing frames in a row count as one failure and give one error.
  StepFrames(2);
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error).size(), 1u);
  disk.budget = static_cast<std::size_t>(-1);
  StepFrames();
  // Recovery must be complete before the disk fills again, or the second failure would only
  // continue the first.
  ASSERT_TRUE(DebugTest::WaitingEntries().empty()) << "recovered";
  Engine().GetLog().Info("bravo");
  disk.budget = 0;
  StepFrames(2);
  EXPECT_EQ(LoggedTexts(engine::LogLevel::Error).size(), 2u);
}

TEST_F(DebugOverlayTest, TheWaitingListIsBoundedAndTheDropIsCountedOnceWritingWorks) {
  FlakyDisk& disk = disk_;
  // Full from before the overlay exists, so even its path line has to wait.
  disk.budget = 0;
  DebugTest& overlay = Add(disk.Writer());
  StepFrames();
  // 6000 messages make 12000 entries, a text and a trace each, which is more than the list may
  // hold.
  for (int i = 0; i < 6000; ++i) Engine().GetLog().Info("m" + std::to_string(i));
  const auto waiting = DebugTest::WaitingEntries();
  ASSERT_EQ(waiting.size(), DebugTest::kMaxWaiting);
  // The end of the list is the newest message: its text, then its empty trace. So the oldest
  // entries are the ones dropped.
  EXPECT_EQ(waiting.back(), "\n");
  EXPECT_EQ(waiting[waiting.size() - 2], "m5999\n");
  // Every message the overlay heard gave two entries.
  const std::size_t queued = Logged().size() * 2;

  disk.budget = static_cast<std::size_t>(-1);
  StepFrames();
  const auto lines = FileLines(overlay.outpath);
  // One line for each entry that was kept, plus the line with the number of dropped ones in front.
  ASSERT_EQ(lines.size(), DebugTest::kMaxWaiting + 1);
  // What was queued less what the list still held gives the number dropped. Logged() also counts
  // the path line and the write error, not just the 6000 messages.
  EXPECT_EQ(lines.front(), std::to_string(queued - DebugTest::kMaxWaiting) + " log entries were dropped");
  EXPECT_EQ(lines[lines.size() - 2], "m5999");
  StepFrames();
  EXPECT_EQ(FileLines(overlay.outpath).size(), DebugTest::kMaxWaiting + 1) << "the count is written once";
}

TEST_F(DebugOverlayTest, QuitReachesTheFileThoughNoFrameFollows) {
  DebugTest& overlay = Add();
  StepFrames();
  Engine().GetLog().Info("last words");
  // Copied, because the overlay belongs to the engine that is shut down next and must not be read
  // afterwards.
  const std::string path = overlay.outpath;
  Engine().Shutdown();
  // Shutdown writes what was waiting and then "Quit" with its own empty trace, without a further
  // frame.
  EXPECT_EQ(Read(path), path + "\n\nlast words\n\nQuit\n\n");
}

TEST_F(DebugOverlayTest, AWorkersLastLinesReachTheFileAtQuit) {
  DebugTest& overlay = Add();
  StepFrames();
  const std::string path = overlay.outpath;
  // Joined before Shutdown, with no frame in between, so the shutdown itself has to collect the
  // worker's line and place it before "Quit".
  std::thread([&] { Engine().GetLog().Info("worker, just before the end"); }).join();
  Engine().Shutdown();
  EXPECT_EQ(Read(path), path + "\n\nworker, just before the end\n\nQuit\n\n");
}

TEST_F(DebugOverlayTest, WhatWaitsIsWrittenWhenTheScriptIsDestroyed) {
  DebugTest& overlay = Add();
  StepFrames();
  const std::string path = overlay.outpath;
  Engine().GetLog().Info("before the end");
  Engine().Destroy(overlay.Owner());
  StepFrames();
  // The destroyed overlay no longer listens, so this line must not appear in the file.
  Engine().GetLog().Info("after the end");
  StepFrames();
  EXPECT_EQ(Read(path), path + "\n\nbefore the end\n\n");
}

TEST_F(DebugOverlayTest, LinesFromAWorkerReachTheFileAndTheScreenInTheNextFrame) {
  DebugTest& overlay = Add();
  StepFrames();
  // Logs from another thread while the main thread logs too, so the order of the two is not fixed.
  // The checks below count lines and do not compare positions.
  std::thread worker([&] {
    Engine().GetLog().Info("from the worker");
    Engine().GetLog().Warning("worker warning");
    DebugTest::Log({std::string("direct"), 7});
  });
  // Fewer than fill the screen, so no line is evicted whenever the worker's come.
  for (int i = 0; i < 10; ++i) Engine().GetLog().Info("main " + std::to_string(i));
  worker.join();
  // Read after the join but before a frame, which shows that the worker does not write to the file
  // itself.
  const auto before = FileLines(overlay.outpath);
  EXPECT_EQ(std::count(before.begin(), before.end(), "from the worker"), 0);
  StepFrames();
  const auto lines = FileLines(overlay.outpath);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "from the worker"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "worker warning"), 1);
  // At most 13 lines are shown: the path, ten from the main thread and two from the worker. That
  // is below the limit of 21.
  const auto shown = DebugTest::Lines();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "from the worker"), 1);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "worker warning"), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "direct, 7"), 1);
}

TEST_F(DebugOverlayTest, TheListsBelongToOneEngineAndGoWithIt) {
  {
    engine::Engine first;
    first.SetAppDataFolder(AppDataPath().string());
    first.CreateObject("DebugTest").AddComponent<DebugTest>();
    first.Step(0.01f);
    first.GetLog().Info("of the first engine");
    // The path line and the message just logged.
    EXPECT_EQ(DebugTest::Lines().size(), 2u);
    {
      engine::Engine second;
      second.SetAppDataFolder(AppDataPath().string());
      std::vector<std::string> warnings;
      // Added before the second overlay is made, so a warning raised while it is created is caught
      // as well.
      second.GetLog().AddListener([&](const std::string& text, const std::string&, engine::LogLevel level) {
        if (level == engine::LogLevel::Warning) warnings.push_back(text);
      });
      second.CreateObject("DebugTest").AddComponent<DebugTest>();
      second.Step(0.01f);
      second.GetLog().Info("of the second engine");
      // Exactly one warning, although the second engine ran a frame and logged a line after it.
      EXPECT_THAT(warnings, ElementsAre(HasSubstr("belongs to another engine")));
    }
    // The second engine is gone by now, and its end must not have cleared the first one's lines.
    const auto lines = DebugTest::Lines();
    EXPECT_EQ(lines.back(), "of the first engine") << "the second engine's lines stay its own";
    EXPECT_EQ(lines.size(), 2u);
  }
  EXPECT_TRUE(DebugTest::Lines().empty()) << "reset when the engine went away";
  EXPECT_TRUE(DebugTest::WaitingEntries().empty());
}

}  // namespace
