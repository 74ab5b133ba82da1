/*
 * Checks the table that ties folders to component types, and the path from a manifest's fields to
 * a loaded component. The fixture registers the types on its own engine; LoadOne then builds a
 * manifest in memory, loads it through the archive store and hands back the component for the test
 * to read. The row test uses a fresh engine for each row instead, so one row's types cannot count
 * for another's.
 */
#include "app/component_types.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "content/model_image_target.h"
#include "interaction/model_audio_controller.h"
#include "platform/ar/surface_tracker.h"
#include "platform/assets/archive_contents.h"
#include "platform/assets/archive_store.h"
#include "platform/assets/asset_archive.h"
#include "platform/assets/component_registry.h"
#include "platform/engine/engine.h"
#include "platform/media/audio_source.h"
#include "platform/physics/box_collider.h"
#include "tests/support/engine_fixture.h"

namespace armod::testing {
namespace {

class ComponentTypesTest : public EngineTest {
 protected:
  ComponentTypesTest() { RegisterComponentTypes(Engine()); }

  // Loads an archive of one template "T" with one component, and answers the template's component.
  template <typename T>
  T* LoadOne(const std::string& type, const std::string& fields) {
    // Both strings go in unescaped, so fields must be a whole JSON object: "AudioSource" and
    // {"loop": true} give {"type": "AudioSource", "fields": {"loop": true}}. A component without
    // fields takes {}.
    const std::string manifest = R"({"format": 1, "templates": [{"name": "T", "components": [{"type": ")" +
                                 type + R"(", "fields": )" + fields + "}]}]}";
    assets::ArchiveContents contents;
    contents.entries["manifest.json"] = {manifest.begin(), manifest.end()};
    assets::AssetArchive& archive =
        Engine().Service<assets::ArchiveStore>().Load(std::move(contents), "one-" + type);
    engine::SceneObject* object = archive.Template("T");
    // Null means that the template is absent or that it has no T, so callers assert before they
    // read a field.
    return object == nullptr ? nullptr : object->GetComponent<T>();
  }
};

TEST_F(ComponentTypesTest, EveryRowIsAFolderOnceAndRegistersTypes) {
  std::set<std::string> folders;
  for (const TypeRegistration& row : TypeRegistrations()) {
    EXPECT_TRUE(folders.insert(row.folder).second) << row.folder << " has two rows";
    engine::Engine other;
    auto& alone = other.Service<assets::ComponentRegistry>();
    // A new registry may already hold names, so the baseline is its count before the call and not
    // zero.
    const std::size_t builtIn = alone.TypeNames().size();
    row.registerTypes(alone);
    EXPECT_GT(alone.TypeNames().size(), builtIn) << row.folder << " registers nothing";
  }
}

// One template of one component for a row of each kind: a field set in the manifest arrives in the
// loaded template.
TEST_F(ComponentTypesTest, AFieldOfAOneComponentTemplateArrives) {
  const auto* target =
      LoadOne<ModelImageTarget>("ModelImageTarget", R"({"modelName": "lamp", "isLock": true})");
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->modelName, "lamp");
  EXPECT_TRUE(target->isLock);

  const auto* tracker = LoadOne<ar::SurfaceTracker>("SurfaceTracker", R"({"defaultDistance": 2.5})");
  ASSERT_NE(tracker, nullptr);
  EXPECT_FLOAT_EQ(tracker->defaultDistance, 2.5f);

  const auto* source = LoadOne<media::AudioSource>("AudioSource", R"({"volume": 0.25, "loop": true})");
  ASSERT_NE(source, nullptr);
  EXPECT_FLOAT_EQ(source->volume, 0.25f);
  EXPECT_TRUE(source->loop);

  const auto* box = LoadOne<physics::BoxCollider>("BoxCollider", R"({"size": [1, 2, 3]})");
  ASSERT_NE(box, nullptr);
  EXPECT_FLOAT_EQ(box->size.y, 2.0f);

  EXPECT_NE((LoadOne<ModelAudioController>("ModelAudioController", "{}")), nullptr);
}

}  // namespace
}  // namespace armod::testing
