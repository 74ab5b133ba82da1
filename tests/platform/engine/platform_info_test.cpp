/*
 * Checks how the runtime platform is stored, classified, named and parsed. A default object
 * describes a playing Linux player; setting another platform changes the answers for editor,
 * mobile and line break on that same object. Name and Parse are static and must agree with each
 * other, while the API level depends on which platform is set when it is read.
 */
#include "platform/engine/platform_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

struct PlatformCase {
  RuntimePlatform platform;
  bool editor;
  bool mobile;
  std::string lineBreak;
};

TEST(PlatformInfoTest, DefaultsToPlayingLinuxPlayer) {
  PlatformInfo info;
  EXPECT_EQ(info.Platform(), RuntimePlatform::LinuxPlayer);
  EXPECT_TRUE(info.IsPlaying());
  EXPECT_FALSE(info.IsEditor());
  EXPECT_EQ(info.OsApiLevel(), 0);
}

TEST(PlatformInfoTest, ClassifiesEveryPlatform) {
  const std::vector<PlatformCase> cases = {
      {RuntimePlatform::Android, false, true, "\n"},
      {RuntimePlatform::IPhonePlayer, false, true, "\n"},
      {RuntimePlatform::WindowsEditor, true, false, "\r\n"},
      {RuntimePlatform::OSXEditor, true, false, "\n"},
      {RuntimePlatform::LinuxEditor, true, false, "\n"},
      {RuntimePlatform::WindowsPlayer, false, false, "\r\n"},
      {RuntimePlatform::OSXPlayer, false, false, "\n"},
      {RuntimePlatform::LinuxPlayer, false, false, "\n"},
  };
  // One object is reused for all rows, so an answer left over from the previous platform would
  // fail the next row.
  PlatformInfo info;
  for (const PlatformCase& c : cases) {
    SCOPED_TRACE(std::string(PlatformInfo::Name(c.platform)));
    info.SetPlatform(c.platform);
    EXPECT_EQ(info.IsEditor(), c.editor);
    EXPECT_EQ(info.IsMobile(), c.mobile);
    EXPECT_EQ(info.LineBreak(), c.lineBreak);
    // Each name must parse back to the platform it came from.
    EXPECT_EQ(PlatformInfo::Parse(PlatformInfo::Name(c.platform)), c.platform);
  }
}

TEST(PlatformInfoTest, ApiLevelOnlyReadsOnAndroid) {
  PlatformInfo info;
  info.SetOsApiLevel(29);
  // The level is stored but reads as 0 while the platform is not Android; switching platform below
  // reveals the stored 29.
  EXPECT_EQ(info.OsApiLevel(), 0);
  info.SetPlatform(RuntimePlatform::Android);
  EXPECT_EQ(info.OsApiLevel(), 29);
  // With no level set, Android reports the default instead of 0.
  PlatformInfo fresh;
  fresh.SetPlatform(RuntimePlatform::Android);
  EXPECT_EQ(fresh.OsApiLevel(), PlatformInfo::kDefaultAndroidApiLevel);
}

TEST(PlatformInfoTest, ParsesSpellings) {
  // Case, underscores and hyphens do not matter, but surrounding space does: "android " is
  // refused. A bare "linux" is refused too, since it does not say editor or player.
  const std::vector<std::pair<std::string, std::optional<RuntimePlatform>>> cases = {
      {"Android", RuntimePlatform::Android},
      {"IOS", RuntimePlatform::IPhonePlayer},
      {"iPhone", RuntimePlatform::IPhonePlayer},
      {"linux_editor", RuntimePlatform::LinuxEditor},
      {"MacOS-Player", RuntimePlatform::OSXPlayer},
      {"linux", std::nullopt},
      {"", std::nullopt},
      {"android ", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(PlatformInfo::Parse(text), expected);
  }
}

}  // namespace
}  // namespace engine
