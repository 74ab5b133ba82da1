/*
 * Translates platforms to and from text names through one table and answers questions about the
 * platform currently stored. Name() and Parse() scan that table in opposite directions, while the
 * other methods test the stored value at every call, so a platform change takes effect at once.
 */
#include "platform/engine/platform_info.h"

#include <array>
#include <string>
#include <utility>

namespace engine {
namespace {

// The row count is part of the type. A count above the real number of rows would compile and leave
// blank entries mapped to the enum's zero value, Android.
constexpr std::array<std::pair<std::string_view, RuntimePlatform>, 11> kNames = {{
    {"android", RuntimePlatform::Android},
    {"iphone", RuntimePlatform::IPhonePlayer},
    {"windows-editor", RuntimePlatform::WindowsEditor},
    {"osx-editor", RuntimePlatform::OSXEditor},
    {"linux-editor", RuntimePlatform::LinuxEditor},
    {"windows-player", RuntimePlatform::WindowsPlayer},
    {"osx-player", RuntimePlatform::OSXPlayer},
    {"linux-player", RuntimePlatform::LinuxPlayer},
    // Aliases come after the canonical names so Name() finds the canonical one first.
    {"ios", RuntimePlatform::IPhonePlayer},
    {"macos-editor", RuntimePlatform::OSXEditor},
    {"macos-player", RuntimePlatform::OSXPlayer},
}};

}  // namespace

bool PlatformInfo::IsEditor() const {
  return platform_ == RuntimePlatform::WindowsEditor || platform_ == RuntimePlatform::OSXEditor ||
         platform_ == RuntimePlatform::LinuxEditor;
}

bool PlatformInfo::IsMobile() const {
  return platform_ == RuntimePlatform::Android || platform_ == RuntimePlatform::IPhonePlayer;
}

std::string_view PlatformInfo::LineBreak() const {
  const bool windows =
      platform_ == RuntimePlatform::WindowsEditor || platform_ == RuntimePlatform::WindowsPlayer;
  return windows ? "\r\n" : "\n";
}

int PlatformInfo::OsApiLevel() const {
  return platform_ == RuntimePlatform::Android ? apiLevel_ : 0;
}

std::string_view PlatformInfo::Name(RuntimePlatform platform) {
  for (const auto& [name, value] : kNames) {
    if (value == platform) return name;
  }
  // Reached only by a value without a row, such as an integer cast to the enum; Parse() does not
  // accept this text back.
  return "unknown";
}

std::optional<RuntimePlatform> PlatformInfo::Parse(std::string_view name) {
  // Works on a copy so the table needs only lower-case, hyphenated names: "OSX_Editor" becomes
  // "osx-editor" and matches.
  std::string normal(name);
  for (char& c : normal) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = '-';
  }
  for (const auto& [candidate, value] : kNames) {
    if (candidate == normal) return value;
  }
  return std::nullopt;
}

}  // namespace engine
