// The progress line: rewritten in place only when it moves, cleared at the end, and silent off a terminal.

#include "tools/cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ProgressLineTest, RewritesInPlaceOnlyWhenItMovesAndClearsAtTheEnd) {
  std::ostringstream out;
  {
    armod::cli::ProgressLine progress(out, true, "tool: ");
    progress.Count(1, 300, "frames");
    progress.Count(2, 300, "frames");  // still 0 %
    progress.Count(6, 300, "frames");
    progress.Step("checking");
  }
  // The clear must cover the longest text on screen. "tool: 6 of 300 frames (2 %)" has 27
  // characters and "tool: checking" has 14, so 13 spaces blank the tail, and the end writes 27
  // spaces.
  const std::string pad(13, ' ');
  EXPECT_EQ(out.str(), "\rtool: 1 of 300 frames (0 %)\rtool: 6 of 300 frames (2 %)\rtool: checking" + pad +
                           "\r" + std::string(27, ' ') + "\r");
  std::ostringstream unknown;
  {
    armod::cli::ProgressLine progress(unknown, true, "");
    // With a total of 0 there is no percentage: of 120 calls only 1, 50 and 100 write, and 10
    // spaces clear "100 frames".
    for (std::size_t done = 1; done <= 120; ++done) progress.Count(done, 0, "frames");
  }
  EXPECT_EQ(unknown.str(), "\r1 frames\r50 frames\r100 frames\r          \r");

  std::ostringstream quiet;
  {
    armod::cli::ProgressLine progress(quiet, false, "tool: ");
    progress.Count(1, 2, "frames");
    progress.Step("checking");
  }
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
