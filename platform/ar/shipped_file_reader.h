#pragma once
// Reads a file of the shipped data folder through a request, in a frame task of the calling script.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/task.h"

namespace engine {
class Script;
}

namespace ar {

using BytesCallback = std::function<void(std::vector<std::uint8_t>)>;

// Calls back with the whole file on success; on failure writes the request's error to the engine log and
// does not call back. The task belongs to `caller` and ends with it.
engine::TaskHandle ReadShippedFile(engine::Script& caller, std::string relativePath, BytesCallback onLoaded);

}  // namespace ar
