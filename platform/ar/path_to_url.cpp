/*
 * Gives local paths a file scheme and leaves text that already has a URL scheme alone.
 */
#include "platform/ar/path_to_url.h"

#include <cctype>

namespace ar {

bool StartsWithUrlScheme(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  std::size_t i = 1;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) break;
    ++i;
  }
  // For "file:/a" the scan stops at i = 4, on the colon; "my_file:a" stops at the underscore, i =
  // 2, and stays a path.
  return i >= 2 && i < text.size() && text[i] == ':';
}

std::string PathToUrl(std::string_view path, engine::RuntimePlatform platform) {
  if (path.empty() || StartsWithUrlScheme(path)) return std::string(path);
  const bool windows = platform == engine::RuntimePlatform::WindowsEditor ||
                       platform == engine::RuntimePlatform::WindowsPlayer;
  return (windows ? "file:///" : "file://") + std::string(path);
}

}  // namespace ar
