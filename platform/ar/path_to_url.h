#pragma once
// Turns a local path into the URL the platform's players and requests expect.

#include <string>
#include <string_view>

#include "platform/engine/platform_info.h"

namespace ar {

// Empty text and text that already starts with a URL scheme ("https:", "file:", "content:"...) come back
// unchanged; a local path gets "file:///" on Windows and "file://" everywhere else.
std::string PathToUrl(std::string_view path, engine::RuntimePlatform platform);
// Whether the text starts with a scheme of two or more characters and a colon; "C:\" is a drive, not one.
bool StartsWithUrlScheme(std::string_view text);

}  // namespace ar
