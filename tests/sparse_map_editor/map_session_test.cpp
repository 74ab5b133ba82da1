// The map session through the editor's preview and edit views: loading maps with their props, the
// localiser's mode, load failures, hit tests, disposal and the AR session template's parts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/scene_loader.h"
#include "sparse_map_editor/prop_collection.h"
#include "tests/sparse_map_editor/editor_fixture.h"
#include "tests/support/vector_near.h"

namespace SpatialMap_SparseSpatialMap::testing {
namespace {

using PropInfo = MapMeta::PropInfo;
using MapSessionTest = EditorTest;

// Builds one saved prop record. The position always has three numbers and the scale is the same on
// each axis, but the rotation is passed on unchecked, so a test can hand in a list of the wrong
// length or an all-zero one.
PropInfo Cube(engine::Vector3 p, std::vector<float> rotation = {0, 0, 0, 1}, float scale = 0.2f) {
  return PropInfo{"Cube", {p.x, p.y, p.z}, std::move(rotation), {scale, scale, scale}};
}

TEST_F(MapSessionTest, PreviewLoadsTheSelectedMapsAndTheirProps) {
  // Six records, of which two can be placed: the first and the last. The Lamp has no template, and
  // three cubes have a transform that is refused: a rotation of three numbers, a rotation of four
  // zeros and a position of two numbers.
  StoreMap("Room", {Cube({0.1f, 0.2f, 0.3f}, {0, 0.70710677f, 0, 0.70710677f}, 0.5f),
                    PropInfo{"Lamp", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}, Cube({1, 1, 1}, {0, 0, 0}),
                    Cube({1, 1, 1}, {0, 0, 0, 0}), PropInfo{"Cube", {1, 2}, {0, 0, 0, 1}, {1, 1, 1}},
                    Cube({0, 0, 1})});
  Load();
  Press("MapGrid/=Room");
  // Emptied here so that the line counts further down cover the preview alone.
  ClearLog();
  Press("Preview");
  EXPECT_FALSE(Shown("MainView"));
  EXPECT_TRUE(Manager().PreviewView->ActiveSelf());
  EXPECT_FALSE(Manager().PreviewPointCloudUI->IsOn());
  auto session = Manager().Session().Get();
  ASSERT_NE(session, nullptr);
  ASSERT_EQ(session->Maps.size(), 1u);
  // Compares addresses, not contents: a copy of the record with equal values would fail.
  EXPECT_EQ(session->Maps[0].Meta.get(), Manager().SelectedMaps()[0].get()) << "the record is shared";
  // One selected map gives UntilSuccess; the test with two maps expects KeepUpdate.
  EXPECT_EQ(session->MapWorker->Localizer()->LocalizerConfig.localizationMode,
            ar::LocalizationMode::UntilSuccess);
  ASSERT_TRUE(StepUntilPopup("Load map {name = Room"));
  const auto load = Popups()[0];
  EXPECT_EQ(load.text, "Load map {name = Room, id = " + session->Maps[0].Meta->Map.ID +
                           "} into SparseSpatialMapWorker\n => True");
  EXPECT_EQ(load.seconds, 3);
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // beginning of the text and leaves the rest open.
  EXPECT_EQ(Popups()[1].text.rfind("Notice: By default (MainViewRecycleBinClearMapCacheOnly == false),\n", 0),
            0u);
  EXPECT_EQ(Popups()[1].seconds, 5);
  EXPECT_EQ(LinesWith("Missing prop templet: Lamp").size(), 1u);
  EXPECT_EQ(LinesWith("Bad prop transform: Cube").size(), 3u);
  // Six records less one without a template and three with a bad transform leave two. Refused
  // records are skipped and do not stop the ones after them.
  ASSERT_EQ(session->Maps[0].Props.size(), 2u);
  engine::SceneObject& first = *session->Maps[0].Props[0];
  EXPECT_EQ(first.Name(), "Cube");
  // The prop hangs directly under the map's object, which is why the saved numbers are compared
  // with its local position, scale and rotation below.
  EXPECT_EQ(&first.GetTransform().Parent()->Owner(), &session->Maps[0].Controller->Owner());
  armod::testing::ExpectVectorNear(engine::Vector3(0.1f, 0.2f, 0.3f), first.GetTransform().LocalPosition(),
                                   1e-6f);
  armod::testing::ExpectVectorNear(engine::Vector3(0.5f), first.GetTransform().LocalScale(), 1e-6f);
  EXPECT_NEAR(first.GetTransform().LocalRotation().y, 0.70710677f, 1e-6f);

  // Localised: the status names the map and the toggles show; the point cloud turns blue.
  ASSERT_TRUE(StepUntilPopup("Localized map {name = Room}"));
  StepFrames();
  EXPECT_NE(TextOf("Status").find("\tName: Room\n\tID: " + session->Maps[0].Meta->Map.ID +
                                  "\n\tPoint Cloud Count: 100"),
            std::string::npos)
      << TextOf("Status");
  EXPECT_TRUE(Manager().PreviewPointCloudUI->Owner().ActiveSelf());
  EXPECT_EQ(engine::ToBytes(session->Maps[0].Controller->PointCloudParticleParameter().startColor),
            MapSession::kLocalizedColor);
  // Moving the map moves its props.
  session->Maps[0].Controller->GetTransform().SetPosition({5, 0, 0});
  // The map's 5 and the prop's own 0.1 add up to 5.1, although nothing touched the prop itself.
  EXPECT_NEAR(first.GetTransform().Position().x, 5.1f, 1e-5f);

  // The point-cloud switch reaches the map.
  Press("PreviewPointCloudUI");
  EXPECT_TRUE(session->Maps[0].Controller->showPointCloud);

  // Back: the session goes with every map and prop, the selection is emptied.
  const engine::Ref<engine::SceneObject> map(&session->Maps[0].Controller->Owner());
  // These references turn false once their object is destroyed. They are taken while the session
  // still holds its maps, because `first` itself must not be used after that.
  const engine::Ref<engine::SceneObject> prop(&first);
  // The test gives up its own hold first, so that it cannot keep the session alive past the back
  // button.
  session.reset();
  Press("PreviewView/BackButton");
  EXPECT_FALSE(map);
  EXPECT_FALSE(prop);
  EXPECT_EQ(Manager().SessionObject(), nullptr);
  EXPECT_FALSE(Manager().Session());
  EXPECT_TRUE(Manager().SelectedMaps().empty());
  EXPECT_EQ(TextOf("Status"), "");
}

TEST_F(MapSessionTest, WithTwoMapsTheLocaliserKeepsUpdatingAndAFailedLoadGetsNoProps) {
  StoreMap("Broken", {Cube({0, 0, 1})});
  StoreMap("Fine", {Cube({0, 0, 1})});
  Load();
  Press("MapGrid/=Broken");
  Press("MapGrid/=Fine");
  // Nothing is cached yet, so both maps come from the service, and the first download fails.
  Service().FailNextDownload("gone");
  Press("Preview");
  auto session = Manager().Session().Get();
  ASSERT_EQ(session->Maps.size(), 2u);
  EXPECT_EQ(session->MapWorker->Localizer()->LocalizerConfig.localizationMode,
            ar::LocalizationMode::KeepUpdate);
  // Waits for a popup from each map, whatever the order in which the two loads end.
  ASSERT_TRUE(StepUntil([&] { return PopupsWith("Load map {name = ") == 2; }, "both loads"));
  std::string failedName;
  for (const auto& m : Popups()) {
    if (m.text.find("=> False <gone>") != std::string::npos) {
      EXPECT_EQ(m.seconds, 5);
      // Cuts the name out from between "name = " and the first comma. In "Load map {name = Broken,
      // id = ..." the label starts at 10 and the comma is at 23, so 23 - 10 - 7 = 6 characters are
      // taken from 17 on: "Broken". A map name with a comma in it would be cut short.
      failedName = m.text.substr(m.text.find("name = ") + 7, m.text.find(',') - m.text.find("name = ") - 7);
    }
  }
  ASSERT_FALSE(failedName.empty());
  // The test does not assume which of the two maps was downloaded first. It looks up the index of
  // the failed one, 0 or 1, and 1 minus that index is the map that must have its prop.
  const int failedMap = session->Maps[0].Meta->Map.Name == failedName ? 0 : 1;
  EXPECT_TRUE(session->Maps[static_cast<std::size_t>(failedMap)].Props.empty());
  EXPECT_EQ(session->Maps[static_cast<std::size_t>(1 - failedMap)].Props.size(), 1u);
}

TEST_F(MapSessionTest, TheFirstTemplateOfANameIsUsed) {
  StoreMap("Room", {Cube({0, 0, 1})});
  Load();
  auto& collection = *PropCollection::Instance.Get(Engine()).Get();
  auto second = Engine().CreateTemplate("Cube");
  second->AddComponent<engine::SceneLoader>();  // marks the second template
  collection.Templets.push_back(Templet{second.get(), nullptr});
  Press("MapGrid/=Room");
  Press("Preview");
  ASSERT_TRUE(StepUntilPopup("Load map {name = Room"));
  auto session = Manager().Session().Get();
  ASSERT_EQ(session->Maps[0].Props.size(), 1u);
  // The second template carries a SceneLoader, so a prop made from it would have one too. Its
  // absence shows that the earlier entry of the same name was used.
  EXPECT_EQ(session->Maps[0].Props[0]->GetComponent<engine::SceneLoader>(), nullptr);
  // The preview is closed while `second` still exists, as the registry refers to it until the test
  // body ends.
  Press("PreviewView/BackButton");
  StepFrames();
}

TEST_F(MapSessionTest, HitTestsAnswerOnlyOnceAMapIsLocalised) {
  StoreMap("Room");
  Load();
  Press("MapGrid/=Room");
  Press("Edit");
  EXPECT_TRUE(Manager().EditView->Owner().ActiveSelf());
  // The edit view starts with its point cloud switched on, while the preview starts with it off.
  EXPECT_TRUE(Manager().EditPointCloudUI->IsOn());
  auto session = Manager().Session().Get();
  EXPECT_FALSE(session->HitTestOne({0.5f, 0.5f}).has_value());
  ASSERT_TRUE(StepUntilPopup("Localized map {name = Room}"));
  const auto hit = session->HitTestOne({0.5f, 0.5f});
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->z, 2.0f, 0.1f);
  // Being localised is not enough for a hit: a point where the map has nothing still gives an
  // empty result, so callers have to check each answer.
  EXPECT_FALSE(session->HitTestOne({0.01f, 0.99f}).has_value());
}

TEST_F(MapSessionTest, DisposeCleansUpOnceAndEventsAfterItReachNothing) {
  StoreMap("Room", {Cube({0, 0, 1})});
  Load();
  Press("MapGrid/=Room");
  Press("Preview");
  ASSERT_TRUE(StepUntilPopup("Localized map"));
  // This hold keeps the session object itself alive after it is disposed, so that Dispose can be
  // called a second time below.
  std::shared_ptr<MapSession> session = Manager().Session().Get();
  ar::SparseSpatialMap& map = *session->Maps[0].Controller;
  const engine::Ref<ar::SparseSpatialMap> mapRef(&map);
  EXPECT_EQ(map.MapLocalized.HandlerCount(), 1u);
  session->Dispose();
  EXPECT_FALSE(Manager().Session()) << "a disposed session reads as absent";
  // Both counts are read through `map` straight after Dispose and have to stay ahead of
  // StepFrames, because the map object is gone once the frames have run.
  EXPECT_EQ(map.MapLocalized.HandlerCount(), 0u);
  EXPECT_EQ(map.MapLoad.HandlerCount(), 0u);
  session->Dispose();
  // Taken after the second Dispose and compared after the frames: a late load or localisation
  // event that still reached the session would queue another popup.
  const std::size_t popups = ar::MessagePopup::Of(Engine()).QueuedCount();
  StepFrames();
  EXPECT_FALSE(mapRef);
  EXPECT_EQ(ar::MessagePopup::Of(Engine()).QueuedCount(), popups);
  session.reset();
  // Leaving the view has to work as well when its session was disposed beforehand.
  Press("PreviewView/BackButton");
  EXPECT_TRUE(Shown("MainView"));
}

TEST_F(MapSessionTest, ASessionDestroyedWithoutDisposeCleansUpToo) {
  StoreMap("Room", {Cube({0, 0, 1})});
  Load();
  Sim();
  auto& worker = *Engine().CreateObject("Worker").AddComponent<ar::SparseSpatialMapWorker>();
  auto mapTemplate = Engine().CreateTemplate("Map");
  auto* templateMap = mapTemplate->AddComponent<ar::SparseSpatialMap>();
  // The session is given a pointer to this list, so the list is declared outside the block and
  // outlives it.
  MapMetaList metas = MapMetaManager::LoadAll(Engine());
  engine::Ref<engine::SceneObject> map;
  {
    // The block ends without a call to Dispose, which leaves the cleaning up to the destructor.
    MapSession session(Engine(), &worker, &metas);
    session.LoadMapMeta(*templateMap, true);
    map = &session.Maps[0].Controller->Owner();
  }
  StepFrames();
  EXPECT_FALSE(map);
  // Events of the worker's maps after the session went reach nothing.
  StepFrames(30);
}

TEST_F(MapSessionTest, ClearCacheDoesNothingWithoutACache) {
  Engine().SetAppDataFolder("");
  EXPECT_NO_THROW(MapSession::ClearCache(Engine()));
}

TEST_F(MapSessionTest, AnArSessionTemplateLackingPartsIsNamedOnce) {
  Load();
  struct Case {
    const char* what;
    bool session;
    bool camera;
    bool worker;
    std::string line;
  };
  // Each case leaves out exactly one of the three parts, so the expected line can only come from
  // that part.
  const Case cases[] = {
      {"no worker", true, true, false, "has no sparse map worker"},
      {"no camera", true, false, true, "has no motion-tracking camera"},
      {"no session", false, true, true, "has no AR session"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lumo = Engine().CreateTemplate("Partial");
    if (c.session) lumo->AddComponent<ar::ArSession>();
    if (c.camera)
      Engine().CreateObject("Motion", &lumo->GetTransform()).AddComponent<ar::MotionTrackingCamera>();
    if (c.worker)
      Engine().CreateObject("Worker", &lumo->GetTransform()).AddComponent<ar::SparseSpatialMapWorker>();
    // `lumo` is destroyed at the end of each round, so the manager gets its former template back
    // before that.
    const engine::Ref<engine::SceneObject> previous = Manager().LumoSession;
    Manager().LumoSession = lumo.get();
    ClearLog();
    Press("Create");
    StepFrames(5);
    const auto errors = LoggedTexts(engine::LogLevel::Error);
    // Several frames have run by now, so a message repeated on each frame would show up as more
    // than one error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"Partial\" " + c.line), std::string::npos) << errors[0];
    // Only the template without an AR session leaves the status empty; with a missing worker or
    // camera there is still text in it.
    if (c.session) {
      EXPECT_FALSE(TextOf("Status").empty());
    } else {
      EXPECT_EQ(TextOf("Status"), "");
    }
    Press("CreateView/BackButton");
    Manager().LumoSession = previous;
  }
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap::testing
