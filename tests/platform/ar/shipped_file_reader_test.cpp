// Reading a file of the shipped data folder for a script.

#include "platform/ar/shipped_file_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/script.h"
#include "tests/platform/ar/ar_session_fixture.h"

namespace {

using ::testing::ElementsAre;

// Starts two reads on one script, one of a file written just before and one of a file nobody
// wrote, then steps frames until no task is live. The callbacks share one vector and a failure
// shows up in the error log, so both are looked at after that wait.
class ShippedFileReaderTest : public armod::testing::ArSessionTest {};

class Reader : public engine::Script {};

TEST_F(ShippedFileReaderTest, ShippedFileReaderCallsBackWithTheBytesOrLogsTheError) {
  Engine().Files().WriteAllText((ShippedDataPath() / "video.txt").string(), "bytes");
  auto* reader = Engine().CreateObject("reader").AddComponent<Reader>();
  std::vector<std::string> got;
  ar::ReadShippedFile(*reader, "video.txt",
                      [&](std::vector<std::uint8_t> b) { got.emplace_back(b.begin(), b.end()); });
  // This callback would add "missing" if it ran, so the exact match on got below also shows that
  // the failed read did not call back.
  ar::ReadShippedFile(*reader, "missing.mp4",
                      [&](std::vector<std::uint8_t>) { got.emplace_back("missing"); });
  ASSERT_TRUE(StepUntil([&] { return Engine().Tasks().LiveCount() == 0; }, "both reads"));
  EXPECT_THAT(got, ElementsAre("bytes"));
  bool logged = false;
  for (const auto& line : LoggedTexts(engine::LogLevel::Error))
    logged |= line.find("missing.mp4") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
