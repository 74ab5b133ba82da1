#pragma once

// Locale-independent, shortest round-trip text for floating-point numbers.

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The shortest text that reads back to the same value, in std::to_chars' plain form: "0.1", "1",
// "-2.5", "-0", "1e-07", "1e+20" (lower-case e, signed exponent of at least two digits), and
// "inf", "-inf", "nan" for non-finite values.
std::string FloatToText(float value);
std::string DoubleToText(double value);

// The whole text must be a decimal number as FloatToText writes it (also "1E5", "inf", "nan");
// no leading '+', no surrounding whitespace, no hex. A number outside the float range gives nullopt.
// Independent of the process locale.
std::optional<float> TextToFloat(std::string_view text);

// The largest magnitude a double may have and still round to a finite float (FLT_MAX plus half of its unit
// in the last place); converting a larger one to float is undefined.
inline constexpr double kFloatRoundingLimit = 340282356779733661637539395458142568448.0;

}  // namespace engine
