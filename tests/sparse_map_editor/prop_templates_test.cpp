// The editor scene's prop templates: their order, pictures and shape, and what a ray through them selects.

#include <gtest/gtest.h>

#include "platform/engine/transform.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/media/video_player.h"
#include "platform/physics/box_collider.h"
#include "sparse_map_editor/dragger.h"
#include "sparse_map_editor/prop_collection.h"
#include "sparse_map_editor/video_player_agent.h"
#include "tests/sparse_map_editor/editor_fixture.h"
#include "tests/support/vector_near.h"

namespace SpatialMap_SparseSpatialMap::testing {
namespace {

using PropTemplatesTest = EditorTest;

TEST_F(PropTemplatesTest, TheRegistryHoldsACubeThenAVideoEachWithItsPicture) {
  Load();
  // The order counts: other tests take the video template by its index, 1.
  const auto& templets = PropCollection::Instance.Get(Engine())->Templets;
  ASSERT_EQ(templets.size(), 2u);
  EXPECT_EQ(templets[0].Object->Name(), "Cube");
  EXPECT_EQ(templets[1].Object->Name(), "Video");
  for (const Templet& templet : templets) {
    ASSERT_TRUE(templet.Icon) << templet.Object->Name();
    EXPECT_GT(templet.Icon->Width(), 0);
    // The collider sits on the root only, so a ray selects the prop itself.
    const auto colliders = templet.Object->GetComponentsInChildren<physics::Collider>(true);
    ASSERT_EQ(colliders.size(), 1u) << templet.Object->Name();
    EXPECT_EQ(&colliders[0]->Owner(), templet.Object.Get());
  }
  // A picture that cannot be loaded logs a warning, so an empty list means that both were found.
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Warning).empty());

  const engine::SceneObject& video = *templets[1].Object;
  // With a tolerance of 0 the scale must match exactly. 0.32 to 0.18 is a 16:9 screen.
  armod::testing::ExpectVectorNear(engine::Vector3(0.32f, 0.18f, 0.02f), video.GetTransform().LocalScale(),
                                   0);
  EXPECT_NE(video.GetComponent<physics::BoxCollider>(), nullptr);
  const engine::Transform* screen = video.GetTransform().Find("Screen");
  ASSERT_NE(screen, nullptr);
  const auto* player = screen->Owner().GetComponent<media::VideoPlayer>();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->source, media::VideoSource::Url);
  const auto* agent = screen->Owner().GetComponent<VideoPlayerAgent>();
  ASSERT_NE(agent, nullptr);
  EXPECT_EQ(agent->VideoInShippedData, "SampleVideos/sample.mp4");
  // The agent's path is relative to the shipped data folder, so it is joined to that folder before
  // the check.
  EXPECT_TRUE(std::filesystem::exists(ShippedDataPath() / agent->VideoInShippedData));

  // Only props bear a template's name, and the outline carries no collider.
  for (const auto* t : Engine().FindObjectsOfType<engine::Transform>(true)) {
    // No map is open yet, so there are no props. The templates bear these names themselves, so
    // this also shows that a search of the scene does not return them.
    EXPECT_NE(t->Owner().Name(), "Cube");
    EXPECT_NE(t->Owner().Name(), "Video");
  }
  const auto* dragger = Engine().FindObjectOfType<Dragger>(true);
  ASSERT_NE(dragger, nullptr);
  ASSERT_NE(dragger->Outline(), nullptr);
  // A collider on the outline could be hit by the rays that are meant to select props.
  EXPECT_TRUE(dragger->Outline()->GetComponentsInChildren<physics::Collider>(true).empty());
}

TEST_F(PropTemplatesTest, EveryVideoPropShowsItsVideoOnAMaterialOfItsOwn) {
  const MapMeta::PropInfo video{"Video", {0, 0, 2}, {0, 0, 0, 1}, {0.32f, 0.18f, 0.02f}};
  // The same record twice must give two separate props; equal entries are not merged.
  StoreMap("Room", {video, video});
  Load();
  Press("MapGrid/=Room");
  Press("Preview");
  ASSERT_TRUE(StepUntil([&] { return Manager().Session().Get()->Maps[0].Props.size() == 2; }, "the props"));
  const auto& props = Manager().Session().Get()->Maps[0].Props;
  const auto& templet = PropCollection::Instance.Get(Engine())->Templets.at(1);
  const auto* templateRenderer =
      templet.Object->GetTransform().Find("Screen")->Owner().GetComponent<graphics::MeshRenderer>();
  std::vector<const assets::Material*> materials;
  for (const auto& prop : props) {
    const engine::SceneObject& screen = prop->GetTransform().Find("Screen")->Owner();
    const auto* renderer = screen.GetComponent<graphics::MeshRenderer>();
    ASSERT_TRUE(renderer->material);
    // A prop that kept the template's material would share its picture with every other video
    // prop.
    EXPECT_NE(renderer->material.Get(), templateRenderer->material.Get());
    // The player has to draw into the very material its screen shows, otherwise the video would
    // run without being seen there.
    EXPECT_EQ(screen.GetComponent<media::VideoPlayer>()->targetMaterial.Get(), renderer->material.Get());
    materials.push_back(renderer->material.Get());
  }
  // Differing from the template is not enough: both props could still share one copy, and then the
  // two videos would overwrite each other.
  EXPECT_NE(materials[0], materials[1]);
}

TEST_F(PropTemplatesTest, AMissingPictureLeavesTheCellBlankWithAWarning) {
  // The file has to go before Load, as the pictures are read while the scene loads.
  std::filesystem::remove(ShippedDataPath() / "sparse_map_editor" / "video_icon.jpg");
  Load();
  const auto& templets = PropCollection::Instance.Get(Engine())->Templets;
  // The template stays registered without its picture, so the order and the indices of the
  // registry do not change.
  ASSERT_EQ(templets.size(), 2u);
  EXPECT_TRUE(templets[0].Icon);
  EXPECT_FALSE(templets[1].Icon);
  const auto warnings = LoggedTexts(engine::LogLevel::Warning);
  // One missing file gives one warning, and it names the path relative to the shipped data folder.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("sparse_map_editor/video_icon.jpg"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap::testing
