/*
 * Splits a command line string into four numbers and passes them on only when the whole string
 * fits the form.
 */
#include "platform/vision/intrinsics_text.h"

#include <cmath>
#include <sstream>

namespace vision {

std::optional<std::array<double, 4>> ParseIntrinsicsText(const std::string& text) {
  std::istringstream in(text);
  // Keeps the point as the decimal mark, whatever the process's global locale says.
  in.imbue(std::locale::classic());
  std::array<double, 4> v{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(in >> v[i])) return std::nullopt;
    if (i < 3 && in.get() != ',') return std::nullopt;
  }
  // Anything after the fourth number refuses the text, even one space.
  if (in.peek() != std::char_traits<char>::eof()) return std::nullopt;
  for (double x : v) {
    if (!std::isfinite(x)) return std::nullopt;
  }
  if (!(v[0] > 0 && v[1] > 0)) return std::nullopt;
  return v;
}

}  // namespace vision
