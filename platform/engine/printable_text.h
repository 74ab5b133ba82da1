#pragma once
// Outside text (an ID, a file name, a file's content in an error) as a log line or message can show it.

#include <string>
#include <string_view>

namespace engine {

// The text with each control byte (a NUL above all, which would end it for anyone reading it as C text)
// and each byte that is not part of well-formed UTF-8 written as \xNN, so the result is one line of
// valid UTF-8.
std::string PrintableText(std::string_view text);

}  // namespace engine
