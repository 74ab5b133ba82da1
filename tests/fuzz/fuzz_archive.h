#pragma once
// Loading an asset archive as the module does: its templates built with every component type of the
// module, each copied into the scene and run for a few frames, then everything unloaded.

#include <string>

#include "app/component_types.h"
#include "platform/assets/archive_store.h"
#include "platform/engine/engine.h"
#include "tests/fuzz/fuzz_support.h"

namespace armod::fuzz {

inline void LoadAndRun(engine::Engine& engine, assets::ArchiveContents contents) {
  RegisterComponentTypes(engine);
  auto& store = engine.Service<assets::ArchiveStore>();
  try {
    assets::AssetArchive& archive = store.Load(std::move(contents), "fuzz");
    for (const std::string& name : archive.TemplateNames()) engine.Instantiate(*archive.Template(name));
    for (int frame = 0; frame < 3; ++frame) engine.Step(1.0f / 30);
  } catch (const std::exception&) {
  }
  store.UnloadAll();
  engine.Step(1.0f / 30);
}

}  // namespace armod::fuzz
