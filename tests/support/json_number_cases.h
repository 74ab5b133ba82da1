#pragma once
// Decimal texts of JSON numbers and the float each stands for, rounded once from the text to the nearest
// (ties to even), for every reader of the engine's JSON to be held to. The bits were worked out with exact
// rational arithmetic; several of the texts round differently when read through a double first.

#include <cstdint>

namespace armod::testing {

struct JsonNumberCase {
  const char* text;
  std::uint32_t bits;  // of the float
};

inline constexpr JsonNumberCase kJsonNumberCases[] = {
    // A hair above the midpoint of 1 and the next float: the nearest double is the midpoint itself, which
    // then rounds to even, down to 1.
    {"1.00000005960464477550", 0x3F800001},
    {"1.000000059604644775390625", 0x3F800000},  // the midpoint exactly: to even
    {"7.038531e-26", 0x15AE43FD},                // through a double: 0x15AE43FE
    // Just below the largest float plus half its unit; the nearest double is that bound, which rounds to
    // infinity.
    {"3.4028235677973366e38", 0x7F7FFFFF},
    {"0.1", 0x3DCCCCCD},
    {"8e-46", 0x00000001},     // nearer the smallest float than 0
    {"16777217", 0x4B800000},  // an integer between two floats: to even
    {"1E5", 0x47C35000},
    {"1.5e1", 0x41700000},
};

}  // namespace armod::testing
