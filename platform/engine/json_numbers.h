#pragma once
// Numbers of parsed JSON documents (nlohmann::json) read in range: an integer only as an integer that fits,
// a float only as a finite number that stays finite as a float. Large unsigned values never wrap into a
// small int, and 1e39 never becomes infinity. Each returns why the value does not fit, as a phrase for the
// caller to put after the field's name, or an empty string once it has set `out`.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

// "expected an integer from 0 to 31, got 4294967297"; a JSON number with a fraction or exponent is no
// integer.
std::string ReadJsonInteger(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                            std::int64_t& out);
// "expected a finite number, got 1e+39"; with `positive`, "expected a positive finite number, got 0".
std::string ReadJsonFloat(const nlohmann::json& value, float& out, bool positive = false);
std::string ReadJsonDouble(const nlohmann::json& value, double& out, bool positive = false);

}  // namespace engine
