// A model in the engine's own layout: read against a pixel budget; what reads writes back to the same bytes.

#include "platform/assets/image_codec.h"
#include "platform/assets/model_tables.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = armod::fuzz::Bytes(data, size);
  std::vector<std::unique_ptr<engine::Object>> objects;
  try {
    assets::PixelBudget budget(std::size_t{4} << 20);
    objects = assets::ReadModelTables(bytes, "m.glb", &budget);
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::vector<std::uint8_t> written = assets::WriteModelTables(objects);
  armod::fuzz::FuzzCheck(std::equal(written.begin(), written.end(), bytes.begin(), bytes.end()),
                         "tables that read write back to the same bytes");
  return 0;
}
