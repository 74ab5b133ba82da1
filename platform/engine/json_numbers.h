#pragma once
// The one reader of JSON numbers: every reader of the engine's JSON (records, templates, target data files)
// takes its numbers through these, so the same text gives the same value everywhere. A float is rounded once,
// from the number's text, to the nearest float (ties to even); an integer only as an integer that fits; a
// number only as one that stays finite as a float or a double. Large unsigned values never wrap into a small
// int, and 1e39 never becomes infinity; a number too small for a float becomes the nearest, 0 at the least.
// Each returns why the value does not fit, as a phrase for the caller to put after the field's name, or an
// empty string once it has set `out`.

#include <cstdint>
#include <string>

#include "platform/engine/json_value.h"

namespace engine {

// "expected an integer from 0 to 31, got 4294967297"; a JSON number with a fraction or exponent is no
// integer.
std::string ReadJsonInteger(const JsonValue& value, std::int64_t min, std::int64_t max, std::int64_t& out);
// "expected a finite number, got 1e+39"; with `positive`, "expected a positive finite number, got 0".
std::string ReadJsonFloat(const JsonValue& value, float& out, bool positive = false);
std::string ReadJsonDouble(const JsonValue& value, double& out, bool positive = false);

}  // namespace engine
