// A manifest packed with real side files (a textured glb, a glTF with its buffer, a picture, a clip), so
// templates can reach models, textures, clips and parts of them.

#include "tests/fuzz/fuzz_archive.h"

namespace {

const assets::ArchiveContents& SideFiles() {
  static const assets::ArchiveContents files = [] {
    assets::ArchiveContents c;
    c.entries["BoxTextured.glb"] = armod::fuzz::TestDataFile("archives/BoxTextured.glb");
    c.entries["door.wav"] = armod::fuzz::TestDataFile("archives/door.wav");
    c.entries["morph/AnimatedMorphCube.gltf"] =
        armod::fuzz::TestDataFile("archives/morph/AnimatedMorphCube.gltf");
    c.entries["morph/AnimatedMorphCube.bin"] =
        armod::fuzz::TestDataFile("archives/morph/AnimatedMorphCube.bin");
    c.entries["box.png"] = armod::fuzz::TestDataFile("pictures/box.png");
    return c;
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  assets::ArchiveContents contents = SideFiles();
  contents.entries[assets::kManifestName] = assets::EntryBytes(data, data + size);
  armod::fuzz::FuzzEngine engine;
  armod::fuzz::LoadAndRun(*engine, std::move(contents));
  return 0;
}
