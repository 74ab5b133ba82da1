#pragma once
// Camera intrinsics as a command line gives them: FX,FY,CX,CY in pixels.

#include <array>
#include <optional>
#include <string>

namespace vision {

// Four numbers separated by commas, the focal lengths positive, all finite; none otherwise.
std::optional<std::array<double, 4>> ParseIntrinsicsText(const std::string& text);

}  // namespace vision
