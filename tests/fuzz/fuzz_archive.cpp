// Archive bytes (a zip file): opened, its templates built, copied into the scene and run for a few frames.

#include "tests/fuzz/fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  assets::ArchiveContents contents;
  try {
    contents = assets::ReadArchiveContents(armod::fuzz::Bytes(data, size));
  } catch (const assets::ArchiveError&) {
    return 0;
  }
  armod::fuzz::FuzzEngine engine;
  armod::fuzz::LoadAndRun(*engine, std::move(contents));
  return 0;
}
