// What a scene keeps for its life: freed with the scene, later takings first.

#include "platform/engine/scene_assets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/ref.h"
#include "tests/support/engine_fixture.h"

namespace {

// Writes its name when it goes.
class Noted : public engine::Object {
 public:
  // Holds a reference, so the vector must outlive the object. The test's vector ends with the test
  // body, before the fixture does, so the scene has to be unloaded within the body.
  Noted(std::string name, std::vector<std::string>& freed) : freed_(freed) { SetName(std::move(name)); }
  ~Noted() override { freed_.push_back(Name()); }

 private:
  std::vector<std::string>& freed_;
};

class SceneAssetsTest : public armod::testing::EngineTest {};

TEST_F(SceneAssetsTest, KeptObjectsLiveWithTheSceneAndGoWithItLastTakenFirst) {
  std::vector<std::string> freed;
  engine::SceneObject* copied = nullptr;
  // The builder runs during the load below and not here, so what it captures by reference must
  // still exist then.
  Engine().AddSceneToBuild("Kept", [&](engine::Engine& engine, engine::Scene&) {
    auto& assets = *engine.CreateObject("SceneTemplates").AddComponent<engine::SceneAssets>();
    assets.Make<Noted>("material", freed);
    engine::SceneObject& prop = assets.Keep(engine.CreateTemplate("Prop"));
    assets.Make<Noted>("picture", freed);
    // The copy belongs to the scene and is not handed to the assets, which therefore count three
    // and not four.
    copied = &engine.Instantiate(prop);
  });
  Engine().AddSceneToBuild("Next",
                           [](engine::Engine& engine, engine::Scene&) { engine.CreateObject("Other"); });

  Engine().LoadScene("Kept");
  StepFrames(3);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Name(), "Prop(Clone)");
  auto* assets = Engine().FindObjectOfType<engine::SceneAssets>();
  ASSERT_NE(assets, nullptr);
  EXPECT_EQ(assets->Count(), 3u);
  EXPECT_TRUE(freed.empty());

  Engine().LoadScene("Next");
  StepFrames(3);
  EXPECT_EQ(Engine().FindObjectOfType<engine::SceneAssets>(), nullptr);
  // The material was taken first and the picture third, so the picture goes first. The prop was
  // taken between them but is no Noted and leaves no entry.
  EXPECT_EQ(freed, (std::vector<std::string>{"picture", "material"}));
}

}  // namespace
