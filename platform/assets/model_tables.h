#pragma once
// A loaded model in the engine's own layout: the node table of its Model and its textures, materials and
// meshes as they are held in memory, so an archive can carry a model ready to use instead of a glTF file
// to parse. ar-pack writes them from what the glTF loader gives; reading them back gives the same objects
// in the same order. See ARCHIVE_FORMAT.md for the layout.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.h"

namespace assets {

class PixelBudget;

// An archive entry "<model file><kModelTablesSuffix>" stands for the model file ("engine.glb.tables" for
// "engine.glb"), which the archive then need not hold.
inline constexpr std::string_view kModelTablesSuffix = ".tables";
inline constexpr std::uint32_t kModelTablesVersion = 1;

// `loaded` is a loader's result: the Model first, then textures, materials and meshes (Texture2D,
// Material, Mesh) in any order. Throws std::invalid_argument for anything else.
std::vector<std::uint8_t> WriteModelTables(const std::vector<std::unique_ptr<engine::Object>>& loaded);

// The Model (named `name`) first, then the parts in the order written. Bytes that are not model tables of
// a known version, that end early, or whose counts, sizes, indices or numbers are out of range throw
// std::runtime_error naming the problem; pictures are charged to `pixels` when given. With a `keeper` of
// `bytes` (which then must never change), the meshes view their arrays where they lie and share the keeper;
// without one they copy them.
std::vector<std::unique_ptr<engine::Object>> ReadModelTables(std::span<const std::uint8_t> bytes,
                                                              const std::string& name,
                                                              PixelBudget* pixels = nullptr,
                                                              std::shared_ptr<const void> keeper = nullptr);

}  // namespace assets
