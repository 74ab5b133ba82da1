#pragma once

// Which platform the engine believes it runs on, so tests and the desktop player can simulate a phone.

#include <optional>
#include <string_view>

namespace engine {

enum class RuntimePlatform {
  Android,
  IPhonePlayer,
  WindowsEditor,
  OSXEditor,
  LinuxEditor,
  WindowsPlayer,
  OSXPlayer,
  LinuxPlayer
};

// One per engine. Defaults: LinuxPlayer, playing, Android API level 30. Not synchronised: set it up before
// other threads read it.
class PlatformInfo {
 public:
  static constexpr int kDefaultAndroidApiLevel = 30;

  RuntimePlatform Platform() const { return platform_; }
  void SetPlatform(RuntimePlatform platform) { platform_ = platform; }

  bool IsEditor() const;
  // Android or iPhone.
  bool IsMobile() const;

  bool IsPlaying() const { return playing_; }
  void SetPlaying(bool playing) { playing_ = playing; }

  // "\r\n" on the Windows platforms, "\n" elsewhere.
  std::string_view LineBreak() const;

  // The simulated Android API level; 0 on every other platform. The stored level survives switching away
  // from Android and back.
  int OsApiLevel() const;
  void SetOsApiLevel(int level) { apiLevel_ = level; }

  // Names: "android", "iphone", "windows-editor", "osx-editor", "linux-editor", "windows-player",
  // "osx-player", "linux-player".
  static std::string_view Name(RuntimePlatform platform);
  // Accepts the names above in any letter case, plus "ios" for IPhonePlayer and "macos-editor" /
  // "macos-player" for the OSX platforms; "_" may stand for "-". Anything else yields nullopt.
  static std::optional<RuntimePlatform> Parse(std::string_view name);

 private:
  RuntimePlatform platform_ = RuntimePlatform::LinuxPlayer;
  bool playing_ = true;
  int apiLevel_ = kDefaultAndroidApiLevel;
};

}  // namespace engine
