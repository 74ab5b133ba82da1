// A glTF file (text) or glb (binary, told by its magic) as the model of a template, beside a buffer and
// a picture it may name: "b.bin" and "t.png".

#include <cstring>

#include "tests/fuzz/fuzz_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::uint8_t> buffer =
      armod::fuzz::TestDataFile("archives/morph/AnimatedMorphCube.bin");
  static const std::vector<std::uint8_t> picture = [] {
    return armod::fuzz::TestDataFile("pictures/box.png");
  }();
  const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
  const std::string model = binary ? "m.glb" : "m.gltf";
  const std::string manifest = R"({"format": 1, "templates": [{"name": "T", "model": ")" + model + R"("}]})";
  assets::ArchiveContents contents;
  contents.entries[assets::kManifestName] = assets::EntryBytes(manifest.begin(), manifest.end());
  contents.entries[model] = assets::EntryBytes(data, data + size);
  contents.entries["b.bin"] = buffer;
  contents.entries["t.png"] = picture;
  armod::fuzz::FuzzEngine engine;
  armod::fuzz::LoadAndRun(*engine, std::move(contents));
  return 0;
}
