// A model in the engine's own layout: read against a pixel budget; what reads writes tables that read
// back and write the same bytes again. The first writing need not give the input's bytes: a picture is
// written as the PNG the encoder makes of its pixels, not as the PNG it was read from.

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
  std::vector<std::unique_ptr<engine::Object>> again;
  try {
    again = assets::ReadModelTables(written, "m.glb");
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    armod::fuzz::FuzzCheck(false, "written tables read back");
  }
  armod::fuzz::FuzzCheck(assets::WriteModelTables(again) == written,
                         "tables written again from what they read give the same bytes");
  return 0;
}
