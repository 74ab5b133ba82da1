#pragma once
// Reads glTF 2.0 files (".glb", or ".gltf" with its buffers and images in the same archive) with tinygltf.

#include <memory>
#include <vector>

#include "platform/assets/component_registry.h"

namespace assets {

// The Model first (named like the file), then its meshes, materials and textures, each named after its
// glTF name or "Mesh N", "Material N", "Texture N"; a mesh with several primitives gives "name N" for
// each. glTF is right-handed: positions, rotations and normals are mirrored along Z into the engine's
// left-handed space and triangle winding is reversed. Side files are read only from the archive.
// Throws std::runtime_error for a file that does not load.
std::vector<std::unique_ptr<engine::Object>> LoadGltf(const ResourceFile& file);

}  // namespace assets
