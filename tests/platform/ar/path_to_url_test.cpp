// Local paths as the URLs each platform plays.

#include "platform/ar/path_to_url.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/platform_info.h"

namespace {

// Checks the expected URL of one path at a time, each paired with the platform it is played on.
TEST(PathToUrl, PrefixesLocalPathsForThePlatform) {
  using P = engine::RuntimePlatform;
  struct Case {
    const char* path;
    P platform;
    const char* url;
  };
  const Case cases[] = {
      {"/data/v.mp4", P::Android, "file:///data/v.mp4"},
      {"/var/v.mp4", P::IPhonePlayer, "file:///var/v.mp4"},
      {"/Users/v.mp4", P::OSXEditor, "file:///Users/v.mp4"},
      {"/home/v.mp4", P::LinuxPlayer, "file:///home/v.mp4"},
      {"/home/v.mp4", P::LinuxEditor, "file:///home/v.mp4"},
      {"C:/v.mp4", P::WindowsPlayer, "file:///C:/v.mp4"},
      {"C:\\v.mp4", P::WindowsEditor, "file:///C:\\v.mp4"},
      {"", P::Android, ""},
      {"https://example.invalid/v.mp4", P::Android, "https://example.invalid/v.mp4"},
      {"file:///x", P::WindowsPlayer, "file:///x"},
      {"content://media/1", P::Android, "content://media/1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ar::PathToUrl(c.path, c.platform), c.url) << c.path;
}

}  // namespace
