/*
 * Turns an FFmpeg error code into text through a fixed, zero-filled buffer.
 */
#include "platform/media/av_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace media {

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace media
