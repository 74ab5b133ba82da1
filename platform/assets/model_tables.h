#pragma once
// A loaded model in the engine's own layout: the node table of its Model and its textures, materials and
// meshes as they are held in memory, so an archive can carry a model ready to use instead of a glTF file
// to parse. ar-pack writes them from what the glTF loader gives; reading them back gives the same objects
// in the same order. See ARCHIVE_FORMAT.md for the layout.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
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

// The checks of the elements of arrays that meshes view where they lie in the tables' bytes: every number
// finite, every index below its mesh's vertex count. ReadModelTables can leave them to its caller, who runs
// them on other threads while the meshes are put in templates, and passes Finish before anything of them is
// kept or used. Like ChecksumCheck: workers Help, and the thread that needs the answer calls Finish, which
// checks every piece not yet done itself, so it never waits for another thread.
class ElementChecks {
 public:
  ElementChecks() = default;
  ElementChecks(const ElementChecks&) = delete;
  ElementChecks& operator=(const ElementChecks&) = delete;

  // Only before the first Help or Finish. `keeper` holds the elements unchanged for as long as the checks
  // are; `what` names the array in a message.
  void AddFinite(std::shared_ptr<const void> keeper, std::span<const float> values, std::string what);
  void AddIndices(std::shared_ptr<const void> keeper, std::span<const std::uint32_t> indices,
                  std::uint32_t vertexCount, std::string what);
  bool Empty() const { return arrays_.empty(); }

  // Checks pieces until none is left to begin. Safe on any thread.
  void Help();
  // Throws std::runtime_error naming the first array, in the order added, with an element out of range.
  void Finish();

 private:
  struct Array {
    std::shared_ptr<const void> keeper;
    const void* data = nullptr;
    std::size_t count = 0;
    std::uint32_t vertexCount = 0;  // for indices; none for numbers
    bool indices = false;
    std::string what;
  };
  struct Piece {
    Piece(std::size_t a, std::size_t o, std::size_t c) : array(a), offset(o), count(c) {}
    std::size_t array;
    std::size_t offset;
    std::size_t count;
    // 0 while not checked, 1 passed, 2 failed.
    std::atomic<std::uint8_t> outcome{0};
  };
  void Add(Array array);
  bool Passes(const Piece& piece) const;

  std::vector<Array> arrays_;
  std::deque<Piece> pieces_;  // made in place, as atomics do not move
  std::atomic<std::size_t> next_{0};
};

// `loaded` is a loader's result: the Model first, then textures, materials and meshes (Texture2D,
// Material, Mesh) in any order. Throws std::invalid_argument for anything else.
std::vector<std::uint8_t> WriteModelTables(const std::vector<std::unique_ptr<engine::Object>>& loaded);

// The Model (named `name`) first, then the parts in the order written. Bytes that are not model tables of
// a known version, that end early, or whose counts, sizes, indices or numbers are out of range throw
// std::runtime_error naming the problem; pictures are charged to `pixels` when given. With a `keeper` of
// `bytes` (which then must never change), the meshes view their arrays where they lie and share the keeper;
// without one they copy them. With `deferred`, the elements of the arrays viewed are not checked here but
// added to it, and the objects are sound only once it passes Finish.
std::vector<std::unique_ptr<engine::Object>> ReadModelTables(std::span<const std::uint8_t> bytes,
                                                             const std::string& name,
                                                             PixelBudget* pixels = nullptr,
                                                             std::shared_ptr<const void> keeper = nullptr,
                                                             ElementChecks* deferred = nullptr);

}  // namespace assets
