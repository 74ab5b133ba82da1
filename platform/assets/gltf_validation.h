#pragma once
// Checks a glTF file's JSON against the glTF 2.0 schema for every part the loader reads, before the loader
// sees it, and names what the loader leaves out. Messages name the field by its JSON pointer and what it
// should be, as the glTF validator does: "/nodes/0/mesh: expected an integer, found a string".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace assets {

// The JSON text of a glTF file, or of a glb's first chunk; empty when the glb's header is broken.
std::string_view GltfJsonText(std::span<const std::uint8_t> bytes);

// Throws std::runtime_error naming the first problem: text that is not JSON, a glTF version other than
// 2 ("glTF 1.0 is not supported: convert to glTF 2.0"), a field of the wrong type or out of range, an
// index past its array, a node with two parents or among its own descendants.
void ValidateGltf(std::string_view json);

// What the loader drops of a valid glTF file, one line each ("2 animations: the module plays no glTF
// animation"); empty when it keeps everything.
std::vector<std::string> GltfDroppedParts(std::string_view json);

}  // namespace assets
