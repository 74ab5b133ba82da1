#pragma once
// The text FFmpeg gives for one of its error codes, for messages that say why a video failed.

#include <string>

namespace media {

std::string AvErrorText(int code);

}  // namespace media
