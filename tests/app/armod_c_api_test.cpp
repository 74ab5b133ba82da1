// The C host API: create, log, send, step and destroy, and the errors it reports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/include/armod/armod.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;

// Takes one module through its whole life, with refused calls in between to show that they return
// an error and a message yet leave the module usable.
TEST(HostApi, CreatesStepsAndDestroysTheModule) {
  armod::testing::TempFolder temp;
  const std::string appData = (temp.Path() / "app").string();
  std::filesystem::create_directories(appData);
  // The config holds bare character pointers, so the appData string has to outlive its use.
  armod_config config{appData.c_str(), ARMOD_SHIPPED_DATA_DIR, ARMOD_PLATFORM_DESKTOP, 0, 0};
  char error[256] = {};
  EXPECT_EQ(armod_create(nullptr, error, sizeof error), nullptr);
  EXPECT_THAT(error, HasSubstr("required"));
  EXPECT_STREQ(armod_last_error(), error);
  // Unlike the null config above, this one passes the argument check and fails inside the module,
  // so it shows that such an error also reaches both the caller's buffer and armod_last_error.
  const armod_config noFolder{"", ARMOD_SHIPPED_DATA_DIR, ARMOD_PLATFORM_DESKTOP, 0, 0};
  EXPECT_EQ(armod_create(&noFolder, error, sizeof error), nullptr) << "the module's own error is caught";
  EXPECT_STREQ(armod_last_error(),
               "armod_create: the module needs an app data folder and a shipped data folder");
  EXPECT_STREQ(error, armod_last_error());
  armod_module* module = armod_create(&config, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  std::vector<std::string> lines;
  EXPECT_EQ(armod_set_log_callback(nullptr, nullptr, nullptr), ARMOD_BAD_ARGUMENT);
  armod_set_log_callback(
      module,
      [](void* user, armod_log_level, const char* text) {
        // The text is copied into a string, so the test does not depend on the pointer after the
        // callback returns.
        static_cast<std::vector<std::string>*>(user)->push_back(text);
      },
      &lines);
  // The last argument may be null, whereas a null object name is refused by the next call.
  EXPECT_EQ(armod_send_message(module, "NativeMessageBridge", "StartAR", nullptr), 0);
  EXPECT_EQ(armod_send_message(module, nullptr, "StartAR", nullptr), ARMOD_BAD_ARGUMENT);
  EXPECT_STREQ(armod_last_error(), "armod_send_message: the module, object and operation are required");
  EXPECT_EQ(armod_step(module, -1), ARMOD_BAD_ARGUMENT);
  EXPECT_STREQ(armod_last_error(), "armod_step: the time step is negative");
  // Zero is a valid step; only values below it count as negative.
  EXPECT_EQ(armod_step(module, 0), ARMOD_OK);
  EXPECT_STREQ(armod_last_error(), "") << "a call that succeeds clears the message";
  // The C host cannot drain the module's threads, so it steps until the report, bounded by the test's
  // timeout.
  const std::string report = "===== Zu3DModelLoadFinish:lockedcard 0";
  // The search needs an exact match of the whole line. At 1/60 s each, 100000 steps cover about
  // 1667 s of module time; if the report has not come by then, the check after the loop fails and
  // prints the lines received.
  for (int i = 0; i < 100000 && std::find(lines.begin(), lines.end(), report) == lines.end(); ++i)
    ASSERT_EQ(armod_step(module, 1 / 60.0f), ARMOD_OK) << armod_last_error();
  EXPECT_THAT(lines, ::testing::Contains(report));
  armod_destroy(module);
}

// What the host hands over is checked before anything runs on it: a shipped data folder that is not there,
// a platform outside the enum (read as its raw value), a time step that is not a finite, sane number.
TEST(HostApi, RefusesAMissingShippedFolderABadPlatformAndAnInsaneTimeStep) {
  armod::testing::TempFolder temp;
  const std::string appData = (temp.Path() / "app").string();
  // This path is only named and never created, while the app data folder is, so the shipped folder
  // alone can cause the refusal.
  const std::string missing = (temp.Path() / "missing").string();
  std::filesystem::create_directories(appData);
  char error[256] = {};
  const armod_config noShipped{appData.c_str(), missing.c_str(), ARMOD_PLATFORM_DESKTOP, 0, 0};
  EXPECT_EQ(armod_create(&noShipped, error, sizeof error), nullptr);
  EXPECT_EQ(std::string(error), "armod_create: the shipped data folder \"" + missing + "\" does not exist");
  armod_config badPlatform{appData.c_str(), ARMOD_SHIPPED_DATA_DIR, ARMOD_PLATFORM_DESKTOP, 0, 0};
  const int raw = 7;
  // Casting 7 to the enum could be undefined in C++ when its values do not reach that far, so the
  // bytes are copied in. This relies on the enum being as large as an int.
  std::memcpy(&badPlatform.platform, &raw, sizeof raw);
  EXPECT_EQ(armod_create(&badPlatform, error, sizeof error), nullptr);
  EXPECT_STREQ(error, "armod_create: the platform 7 is none of armod_platform");

  const armod_config config{appData.c_str(), ARMOD_SHIPPED_DATA_DIR, ARMOD_PLATFORM_DESKTOP, 0, 0};
  armod_module* module = armod_create(&config, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  // Each row needs its own look: NaN compares false with everything, so a range check alone would
  // let it through; minus infinity counts as negative; plus infinity and 1e30 are both too large,
  // though 1e30 is finite. Its row stops before the number, leaving the formatting open.
  const struct {
    float step;
    const char* message;
  } steps[] = {
      {std::numeric_limits<float>::quiet_NaN(), "armod_step: the time step is not a number"},
      {-std::numeric_limits<float>::infinity(), "armod_step: the time step is negative"},
      {std::numeric_limits<float>::infinity(), "armod_step: the time step inf s is above 3600 s"},
      {1e30f, "armod_step: the time step "},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    EXPECT_EQ(armod_step(module, s.step), ARMOD_BAD_ARGUMENT);
    EXPECT_THAT(armod_last_error(), ::testing::StartsWith(s.message));
  }
  // The limit itself is accepted, and the module still steps after four refusals.
  EXPECT_EQ(armod_step(module, ARMOD_MAX_STEP_SECONDS), ARMOD_OK);
  armod_destroy(module);
}

}  // namespace
