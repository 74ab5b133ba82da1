// Sparse maps on the device simulator: building from the point field, hosting, loading from the local map
// cache and the map service, localisation, hit tests and the map cache manager.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/ar/ar_types.h"
#include "platform/ar/map_cache.h"
#include "platform/ar/map_system.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/map_service_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/ar/sparse_point_sensor.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_manager.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/camera.h"
#include "platform/engine/json_record.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/worker_gate.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Drives sparse maps, their worker and its localizer frame by frame against a simulated camera,
// point field and map service. The fixture sets up a session with a camera and a worker; a test
// then adds a builder map, which collects the points the camera sees, or maps loaded by ID. Loads
// and hosting answer in later frames, so tests step the engine before they look at a result.
// Events of loaded maps and of the worker go into one shared journal in the order they fire, and
// load results also go into a list with their frame number.
struct Outcome {
  std::int64_t frame;
  ar::SparseSpatialMapInfo info;
  bool success;
  std::string error;
};

// Derives from the engine fixture, so every test starts with its own engine, simulators, worker
// and empty journal. Nothing is loaded or built until a test adds a map.
class SparseMapTest : public armod::testing::EngineTest {
 protected:
  SparseMapTest()
      : sim_(ar::sim::DeviceSimulator::Install(Engine())),
        field_(ar::sim::PointField::Install(Engine(), sim_)),
        service_(ar::sim::MapServiceSimulator::Install(Engine())) {
    // Camera and worker both hang below the session's object. The camera component is made before
    // the session component, because the session's setup lambda hands camera_ over.
    auto& sessionObject = Engine().CreateObject("LumoSession");
    auto& cameraObject = Engine().CreateObject("Camera", &sessionObject.GetTransform());
    cameraObject.SetTag("MainCamera");
    camera_ = cameraObject.AddComponent<engine::Camera>();
    sessionObject.AddComponentWith<ar::ArSession>([&](ar::ArSession& s) { s.camera = camera_; });
    worker_ = Engine()
                  .CreateObject("Worker", &sessionObject.GetTransform())
                  .AddComponent<ar::SparseSpatialMapWorker>();
    // Writes entries such as "worker:First:<id>:ok", with the error text in place of ok when the
    // load failed. The map comes as an engine reference that is tested before use; an empty one is
    // written as "?".
    worker_->MapLoad.Connect(*worker_, [this](engine::Ref<ar::SparseSpatialMap> map,
                                              ar::SparseSpatialMapInfo info, bool ok, std::string error) {
      journal_.push_back("worker:" + (map ? map->Owner().Name() : std::string("?")) + ":" + info.ID + ":" +
                         (ok ? "ok" : error));
    });
  }

  std::int64_t Frame() { return Engine().Time().frameCount; }

  // Source kind and worker are set in the lambda that AddComponentWith takes, not on the finished
  // component. No listener is connected here, so a test that hosts connects MapHost itself.
  ar::SparseSpatialMap& AddBuilder() {
    auto& object = Engine().CreateObject("Builder");
    return *object.AddComponentWith<ar::SparseSpatialMap>([&](ar::SparseSpatialMap& m) {
      m.sourceKind = ar::SparseMapSourceKind::MapBuilder;
      m.mapWorker = worker_;
    });
  }

  // The listeners are connected after the component has been added. That is early enough, because
  // loading begins at the map's start, in a later step, and not inside AddComponentWith. The name
  // may differ from the one the service stores; the ID picks the map.
  ar::SparseSpatialMap& AddLoaded(const std::string& objectName, const std::string& id,
                                  const std::string& name = "") {
    auto& object = Engine().CreateObject(objectName);
    auto* map = object.AddComponentWith<ar::SparseSpatialMap>([&](ar::SparseSpatialMap& m) {
      m.sourceKind = ar::SparseMapSourceKind::MapService;
      m.mapServiceSource = {id, name};
      m.mapWorker = worker_;
    });
    // The journal gets the outcome as text, to check order across events, and loads_ gets the same
    // outcome as values, to check single fields.
    map->MapLoad.Connect(*map, [this, map](ar::SparseSpatialMapInfo info, bool ok, std::string error) {
      journal_.push_back("map:" + map->Owner().Name() + ":" + info.ID + ":" + (ok ? "ok" : error));
      loads_.push_back({Frame(), info, ok, error});
    });
    map->MapLocalized.Connect(*map, [this, map] { journal_.push_back("localized:" + map->Owner().Name()); });
    map->MapStopLocalize.Connect(*map, [this, map] { journal_.push_back("stopped:" + map->Owner().Name()); });
    return *map;
  }

  // A wall of points 2 m ahead of the origin, spanning the camera's view.
  static std::vector<engine::Vector3> Wall(float z, float xCentre = 0) {
    std::vector<engine::Vector3> points;
    // Nine columns by seven rows, 0.2 apart, make 63 points: x runs from xCentre - 0.8 to xCentre
    // + 0.8 and y from -0.6 to 0.6. With i and j both 0 one point falls exactly on (xCentre, 0,
    // z), which the hit test relies on.
    for (int i = -4; i <= 4; ++i) {
      for (int j = -3; j <= 3; ++j) points.emplace_back(xCentre + 0.2f * i, 0.2f * j, z);
    }
    return points;
  }

  // Joins the ID to the cache folder unchanged. Tests use the path to see whether a map was
  // cached, and to plant a damaged file before a load.
  std::filesystem::path CacheFile(const std::string& id) {
    return AppDataPath() / ar::MapCache::kFolderName / (id + ".map");
  }

  // Members are initialised in the order they are declared, so sim_ has to stay above field_,
  // whose Install takes it as an argument.
  ar::sim::DeviceSimulator& sim_;
  ar::sim::PointField& field_;
  ar::sim::MapServiceSimulator& service_;
  engine::Camera* camera_;
  ar::SparseSpatialMapWorker* worker_;
  std::vector<std::string> journal_;
  std::vector<Outcome> loads_;
};

TEST_F(SparseMapTest, BuilderMapGrowsWithWhatTheCameraSeesAndFreezesWithTheWorker) {
  field_.AddPoints(Wall(2));   // ahead
  field_.AddPoints(Wall(-2));  // behind the camera at start
  ar::SparseSpatialMap& builder = AddBuilder();
  StepFrames(2);
  EXPECT_EQ(worker_->WorkingMode(), ar::SparseWorkingMode::Build);
  EXPECT_EQ(worker_->BuilderMapController(), &builder);
  EXPECT_EQ(worker_->LocalizedMap(), &builder);
  // The 63 points of the wall ahead have arrived and the 63 behind the camera have not, so the
  // size tells the two walls apart.
  EXPECT_EQ(builder.PointCloud().size(), Wall(2).size());
  EXPECT_TRUE(builder.PointCloudShown());
  EXPECT_FALSE(builder.MapInfo().has_value());

  // Seeing the same points again adds nothing; turning round adds the others.
  StepFrames(3);
  EXPECT_EQ(builder.PointCloud().size(), Wall(2).size());
  // Half a turn about the y axis brings the wall at z = -2 into view. The worker is disabled
  // before the next frame runs, so the new view cannot reach the map until it is enabled again.
  sim_.SetCameraPose({engine::Vector3(0), glm::angleAxis(glm::radians(180.0f), engine::Vector3(0, 1, 0))});
  worker_->SetEnabled(false);
  StepFrames(2);
  EXPECT_EQ(builder.PointCloud().size(), Wall(2).size()) << "a disabled worker stops the map growing";
  EXPECT_EQ(worker_->MotionTrackingStatus(), ar::TrackingStatus::NotTracking);
  worker_->SetEnabled(true);
  StepFrames(1);
  // Twice 63 is 126: the second wall was added, and the first stayed in the map although the
  // camera no longer sees it.
  EXPECT_EQ(builder.PointCloud().size(), 2 * Wall(2).size());
  EXPECT_EQ(worker_->MotionTrackingStatus(), ar::TrackingStatus::Tracking);
}

// Hands the map builder the points a test sets for the next frame, in any order.
class ScriptedSensor final : public ar::SparsePointSensor {
 public:
  std::vector<ar::ObservedPoint> next;
  // The list is not emptied after a frame, so stepping several frames hands the same points over
  // again each time.
  std::vector<ar::ObservedPoint> ObservedPoints() override { return next; }
  // Finds no map, whatever it is asked for, so this sensor feeds building and leaves localisation
  // out.
  std::optional<ar::Pose> LocateMap(const std::string&, const std::vector<engine::Vector3>&) override {
    return std::nullopt;
  }
};

TEST_F(SparseMapTest, BuilderMapAddsEachPointOnceInTheOrderItWasFirstSeen) {
  auto owned = std::make_unique<ScriptedSensor>();
  // The reference is taken before the pointer is moved away. Afterwards owned is empty, but the
  // object lives on in the mapping system, and the test goes on setting its points through this
  // reference.
  ScriptedSensor& sensor = *owned;
  ar::MappingSystem::Of(Engine()).SetPointSensor(std::move(owned));
  ar::SparseSpatialMap& builder = AddBuilder();
  auto point = [](std::uint64_t id) {
    // The point's x is its ID, so reading the x values of the cloud tells which points were added
    // and in what order.
    return ar::ObservedPoint{id, engine::Vector3(static_cast<float>(id), 0, 2)};
  };
  auto xs = [&] {
    std::vector<float> seen;
    for (const engine::Vector3& p : builder.PointCloud()) seen.push_back(p.x);
    return seen;
  };
  // Out of id order, with a repeat in one frame.
  sensor.next = {point(30), point(10), point(20), point(10)};
  StepFrames();
  // ID 10 came twice in the frame and stands in the cloud once, at the place of its first
  // sighting. The order is that of arrival, not of the IDs.
  EXPECT_THAT(xs(), ElementsAre(30, 10, 20));
  // New ids between, before and after the known ones; known ones again.
  sensor.next = {point(25), point(20), point(5), point(40), point(30), point(15)};
  StepFrames();
  // The first three keep their places. Of the six points in this frame 20 and 30 are known
  // already, so 25, 5, 40 and 15 are appended in the order they came.
  EXPECT_THAT(xs(), ElementsAre(30, 10, 20, 25, 5, 40, 15));
  // All seven IDs are known by now and this time they come sorted; three frames of them must leave
  // the size at 7.
  sensor.next = {point(5), point(10), point(15), point(20), point(25), point(30), point(40)};
  StepFrames(3);
  EXPECT_EQ(builder.PointCloud().size(), 7u);
}

// Follows one hosting from the call to the stored map: the call returns at once, the answer comes
// as an event after the service's latency, and the map info, the stored points and preview and the
// cache file are checked against each other.
TEST_F(SparseMapTest, HostingStoresPointsNameAndACopyOfThePreview) {
  field_.AddPoints(Wall(2));
  ar::SparseSpatialMap& builder = AddBuilder();
  std::vector<std::string> hosted;
  std::optional<ar::SparseSpatialMapInfo> hostedInfo;
  // The connection is kept in a variable because the lambda writes to locals of this test. MapHost
  // is connected without an owner here, unlike the fixture's listeners.
  const auto mapHostConnection =
      builder.MapHost.Connect([&](ar::SparseSpatialMapInfo info, bool ok, std::string error) {
        hosted.push_back(ok ? "ok" : error);
        hostedInfo = info;
      });
  StepFrames(2);
  // Three frames of latency leave room to look at the map while it is still being hosted: two
  // steps bring no answer, the third brings it.
  service_.SetLatencyFrames(3);

  ar::Image preview(4, 2);
  // The bytes count up in tens, so they differ from the zeros written over the caller's picture
  // below. A stored preview that shared the caller's buffer would fail the comparison with
  // original.
  for (std::size_t i = 0; i < preview.Buffer().size(); ++i)
    preview.Buffer()[i] = static_cast<std::uint8_t>(i * 10);
  const ar::Image original = preview;
  builder.Host("Kitchen", preview);
  // The caller lets go of its picture as soon as host returns.
  std::fill(preview.Buffer().begin(), preview.Buffer().end(), 0);
  preview = ar::Image();
  EXPECT_TRUE(builder.IsHosting());

  StepFrames(2);
  EXPECT_TRUE(hosted.empty()) << "the answer waits for the service's latency";
  StepFrames(1);
  ASSERT_THAT(hosted, ElementsAre("ok"));
  EXPECT_FALSE(builder.IsHosting());
  ASSERT_TRUE(builder.MapInfo().has_value());
  EXPECT_EQ(builder.MapInfo()->Name, "Kitchen");
  // The info handed to the listener and the one the map keeps have to be the same, so either can
  // be used to find the stored map.
  EXPECT_EQ(*hostedInfo, *builder.MapInfo());
  EXPECT_TRUE(ar::IsValidMapId(hostedInfo->ID));

  EXPECT_THAT(service_.StoredMapIds(), ElementsAre(hostedInfo->ID));
  const auto stored = service_.StoredMap(hostedInfo->ID);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->name, "Kitchen");
  EXPECT_EQ(stored->points, builder.PointCloud());
  const auto storedPreview = service_.Preview(hostedInfo->ID);
  ASSERT_TRUE(storedPreview.has_value());
  EXPECT_EQ(storedPreview->Width(), 4);
  EXPECT_EQ(storedPreview->Buffer(), original.Buffer());
  EXPECT_TRUE(std::filesystem::exists(CacheFile(hostedInfo->ID))) << "a hosted map is cached for later loads";
}

TEST_F(SparseMapTest, APreviewStillBeingEncodedHoldsItsAnswerAndTheFramesGoOn) {
  field_.AddPoints(Wall(2));
  ar::SparseSpatialMap& builder = AddBuilder();
  std::vector<std::string> hosted;
  const auto mapHostConnection = builder.MapHost.Connect(
      [&](ar::SparseSpatialMapInfo, bool ok, std::string error) { hosted.push_back(ok ? "ok" : error); });
  StepFrames(2);
  {
    // The workers are all busy: the preview's encoding waits, and frames run without waiting for it.
    armod::testing::WorkerPoolGate gate(Engine());
    builder.Host("Attic", ar::Image(4, 2));
    // With the gate held, five frames go by, and the engine must not block on the encoding.
    // Without the gate the answer could arrive during these frames.
    for (int i = 0; i < 5; ++i) Engine().Step(kFrameSeconds);
    EXPECT_TRUE(hosted.empty()) << "past its latency, the answer waits for its preview";
    EXPECT_TRUE(builder.IsHosting());
  }
  // The gate ended with the block above, so the encoding can run, and the answer that was held
  // back arrives within this step.
  StepFrames(1);
  ASSERT_THAT(hosted, ElementsAre("ok"));
  ASSERT_TRUE(builder.MapInfo().has_value());
  EXPECT_TRUE(service_.Preview(builder.MapInfo()->ID).has_value());
}

TEST_F(SparseMapTest, HostingWithoutPreviewStoresNoPicture) {
  field_.AddPoints(Wall(2));
  ar::SparseSpatialMap& builder = AddBuilder();
  StepFrames(2);
  builder.Host("Hall");
  StepFrames(3);
  // The map info shows that hosting went through. Without this check, a missing preview could just
  // as well mean that nothing was stored.
  ASSERT_TRUE(builder.MapInfo().has_value());
  EXPECT_FALSE(service_.Preview(builder.MapInfo()->ID).has_value());
}

// These mistakes are reported by an exception from Host itself, whereas a failure at the service
// arrives later through MapHost. The service must see no request for any of them.
TEST_F(SparseMapTest, HostFailsAtOnceWhenItCannotStart) {
  auto& loaded = AddLoaded("Loaded", "abc");
  ar::SparseSpatialMap& empty = AddBuilder();
  StepFrames(1);
  struct Case {
    const char* what;
    ar::SparseSpatialMap* map;
    std::string name;
    const char* message;
  } cases[] = {
      {"a loaded map", &loaded, "x", "only a map built by the worker can be hosted"},
      {"no points yet", &empty, "x", "the map has no points yet"},
      {"no name", &empty, "", "the map name is empty"},
  };
  // In the last case the map has neither a name nor points, and the expected text is the one about
  // the name, which fixes the order of the two checks. The texts are compared whole, not by a
  // part.
  for (const Case& c : cases) {
    try {
      c.map->Host(c.name);
      ADD_FAILURE() << c.what << ": host started";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  EXPECT_EQ(service_.HostRequests(), 0);

  field_.AddPoints(Wall(2));
  // One frame is enough for the builder to see the wall, so the map that was refused for having no
  // points can now be hosted.
  StepFrames(1);
  empty.Host("One");
  // No frame has run since the first call, so that hosting is still under way and the second call
  // must throw.
  EXPECT_THAT([&] { empty.Host("Two"); },
              ThrowsMessage<std::runtime_error>(HasSubstr("the map is being hosted already")))
      << "a second host while the first runs";
}

TEST_F(SparseMapTest, HostingFailureArrivesAsEvent) {
  field_.AddPoints(Wall(2));
  ar::SparseSpatialMap& builder = AddBuilder();
  std::vector<std::string> hosted;
  const auto mapHostConnection =
      builder.MapHost.Connect([&](ar::SparseSpatialMapInfo info, bool ok, std::string error) {
        // The info that comes with a failure still carries the requested name, although the map
        // itself has been given no info.
        hosted.push_back(info.Name + ":" + (ok ? "ok" : error));
      });
  StepFrames(2);
  service_.FailNextHost("quota exceeded");
  builder.Host("Kitchen");
  StepFrames(2);
  EXPECT_THAT(hosted, ElementsAre("Kitchen:quota exceeded"));
  EXPECT_FALSE(builder.MapInfo().has_value());
  EXPECT_TRUE(service_.StoredMapIds().empty());
  // A retry after a failure goes through.
  builder.Host("Kitchen");
  StepFrames(2);
  // The list keeps growing over both attempts, so the first entry is the old failure and the
  // second the retry's success.
  EXPECT_THAT(hosted, ElementsAre("Kitchen:quota exceeded", "Kitchen:ok"));
}

TEST_F(SparseMapTest, LoadsFromTheServiceOnceThenFromTheCache) {
  const std::string id = service_.AddMap("Office", Wall(2));
  // The map is asked for under "old name", while the service stores it as "Office"; the check on
  // the loaded info shows which name wins.
  auto& first = AddLoaded("First", id, "old name");
  StepFrames(1);
  EXPECT_TRUE(loads_.empty()) << "loading starts at the map's start";
  StepFrames(2);
  ASSERT_EQ(loads_.size(), 1u);
  EXPECT_TRUE(loads_[0].success);
  EXPECT_EQ(loads_[0].info.Name, "Office") << "the map info is the stored map's";
  EXPECT_EQ(service_.DownloadRequests(), 1);
  EXPECT_TRUE(first.IsLoaded());
  EXPECT_EQ(first.PointCloud(), Wall(2));
  EXPECT_TRUE(std::filesystem::exists(CacheFile(id)));
  // The worker's event follows the map's own, in the same frame.
  EXPECT_THAT(journal_, ElementsAre("map:First:" + id + ":ok", "worker:First:" + id + ":ok"));

  Engine().Destroy(first.Owner());
  service_.RemoveMap(id);  // the cache alone must serve the next load
  auto& second = AddLoaded("Second", id);
  StepFrames(3);
  // The download count stays at 1 and the service no longer has the map, so the points of the
  // second load can have come from the cache file alone.
  ASSERT_EQ(loads_.size(), 2u);
  EXPECT_TRUE(loads_[1].success);
  EXPECT_EQ(service_.DownloadRequests(), 1);
  EXPECT_EQ(second.PointCloud(), Wall(2));
}

TEST_F(SparseMapTest, LoadFailuresArriveAsEvents) {
  const std::string good = service_.AddMap("Good", Wall(2));
  const std::string outside = (Temp().Path() / "outside").string();
  std::filesystem::create_directories(outside);
  std::ofstream(outside + "/keep.map") << "keep";
  // One failure is planned, for the next download. "Injected" is added first and takes it, which
  // leaves "Unknown" to fail for its own reason.
  service_.FailNextDownload("network down");
  AddLoaded("Injected", good);
  AddLoaded("Unknown", "0123456789abcdef");
  // Joined to the cache folder the way CacheFile does it, this ID would climb two folders up to
  // outside/keep.map. It has to be refused as an ID, and the file written above must still be
  // there at the end.
  AddLoaded("Hostile", "../../outside/keep");
  StepFrames(4);
  ASSERT_EQ(loads_.size(), 3u);
  std::vector<std::string> errors;
  for (const auto& o : loads_) errors.push_back(o.info.ID + " => " + (o.success ? "ok" : o.error));
  // The three loads run side by side, so the comparison leaves their order open and tells them
  // apart by ID.
  EXPECT_THAT(errors, ::testing::UnorderedElementsAre(good + " => network down",
                                                      "0123456789abcdef => map not found: 0123456789abcdef",
                                                      "../../outside/keep => invalid map ID"));
  EXPECT_TRUE(std::filesystem::exists(outside + "/keep.map"));
  // A failed download leaves no file behind; otherwise a later load would find one in the cache.
  EXPECT_FALSE(std::filesystem::exists(CacheFile(good)));
  for (auto* map : worker_->Maps()) EXPECT_FALSE(map->MapInfo().has_value());
}

TEST_F(SparseMapTest, DamagedCacheFileIsLoggedAndTheServiceServes) {
  const std::string id = service_.AddMap("Office", Wall(2));
  std::filesystem::create_directories(CacheFile(id).parent_path());
  // This text is not valid JSON, so the cached copy cannot be read. The load still succeeds, and
  // the download count of 1 shows that it went to the service instead.
  std::ofstream(CacheFile(id)) << "{not json";
  auto& map = AddLoaded("Map", id);
  StepFrames(3);
  ASSERT_EQ(loads_.size(), 1u);
  EXPECT_TRUE(loads_[0].success);
  EXPECT_EQ(service_.DownloadRequests(), 1);
  EXPECT_EQ(map.PointCloud(), Wall(2));
  bool warned = false;
  // Any warning that contains the map's ID will do, so the wording of the log line can change
  // without breaking the test.
  for (const auto& line : Logged())
    warned |= line.level == engine::LogLevel::Warning && line.text.find(id) != std::string::npos;
  EXPECT_TRUE(warned);
}

TEST_F(SparseMapTest, LocalisesLoadedMapWhereItSitsAndHitTestsIt) {
  // The stored map is a wall at 2 m in its own coordinates; in the room its origin is 1 m to the right.
  const std::string id = service_.AddMap("Office", Wall(2, -1));
  // The wall is centred on x = -1 in the map and the map's origin sits at x = 1 in the room, so
  // the wall's middle lands at -1 + 1 = 0, straight ahead of the camera. The quaternion takes w
  // first and is the identity.
  field_.PlaceMap(id, {engine::Vector3(1, 0, 0), engine::Quaternion(1, 0, 0, 0)});
  auto& map = AddLoaded("Map", id);
  StepFrames(3);
  ASSERT_TRUE(map.IsLoaded());
  // A loaded map is not a localised one: until StartLocalization is called the worker reports no
  // map, even though the wall is in view.
  EXPECT_EQ(worker_->LocalizedMap(), nullptr);

  worker_->Localizer()->StartLocalization();
  StepFrames(1);
  EXPECT_EQ(worker_->WorkingMode(), ar::SparseWorkingMode::Localize);
  ASSERT_EQ(worker_->LocalizedMap(), &map);
  EXPECT_THAT(journal_, ::testing::Contains("localized:Map"));
  const engine::Vector3 origin = map.GetTransform().Position();
  EXPECT_NEAR(origin.x, 1, 1e-5);

  // The screen centre lies on the optical axis, where the wall has its point (0, 0, 2) of the room.
  const auto hits = map.HitTest({0.5f, 0.5f});
  ASSERT_FALSE(hits.empty());
  // Hits are given in the map's own coordinates, hence x = -1 here. TransformPoint adds the map's
  // position and gives x = 0 in the room.
  EXPECT_NEAR(hits[0].x, -1, 1e-5);
  EXPECT_NEAR(hits[0].z, 2, 1e-5);
  const engine::Vector3 world = map.GetTransform().TransformPoint(hits[0]);
  EXPECT_NEAR(world.x, 0, 1e-5);
  EXPECT_TRUE(map.HitTest({0.99f, 0.99f}).empty()) << "no point near the corner ray";

  // Stopping takes effect within the call: no frame is stepped before the map is gone and its
  // event is in the journal.
  worker_->Localizer()->StopLocalization();
  EXPECT_EQ(worker_->LocalizedMap(), nullptr);
  EXPECT_THAT(journal_, ::testing::Contains("stopped:Map"));
}

TEST_F(SparseMapTest, LocalisationModesDecideWhetherAnotherMapTakesOver) {
  for (ar::LocalizationMode mode : {ar::LocalizationMode::UntilSuccess, ar::LocalizationMode::KeepUpdate}) {
    SCOPED_TRACE(std::string(ar::Name(mode)));
    // Both modes run in one fixture, so the pass has to undo what the last one left: old journal
    // entries and a camera that is still turned round.
    journal_.clear();
    sim_.SetCameraPose({});
    const std::string ahead = service_.AddMap("Ahead", Wall(2));
    const std::string behind = service_.AddMap("Behind", Wall(-2));
    auto& a = AddLoaded("A", ahead);
    auto& b = AddLoaded("B", behind);
    worker_->Localizer()->LocalizerConfig.localizationMode = mode;
    worker_->Localizer()->StartLocalization();
    StepFrames(3);
    // Both maps are loaded, but the wall of A alone lies ahead of the camera, so A is found first
    // in either mode.
    ASSERT_EQ(worker_->LocalizedMap(), &a);
    sim_.SetCameraPose({engine::Vector3(0), glm::angleAxis(glm::radians(180.0f), engine::Vector3(0, 1, 0))});
    // After the half turn B's wall is in view and A's is behind. KeepUpdate moves on to B and
    // reports A as stopped; UntilSuccess holds on to A.
    StepFrames(1);
    if (mode == ar::LocalizationMode::KeepUpdate) {
      EXPECT_EQ(worker_->LocalizedMap(), &b);
      EXPECT_THAT(journal_, ::testing::IsSupersetOf({"localized:A", "stopped:A", "localized:B"}));
    } else {
      EXPECT_EQ(worker_->LocalizedMap(), &a);
      EXPECT_THAT(journal_, ::testing::Not(::testing::Contains("localized:B")));
    }
    worker_->Localizer()->StopLocalization();
    Engine().Destroy(a.Owner());
    Engine().Destroy(b.Owner());
    StepFrames(1);
  }
}

TEST_F(SparseMapTest, ManagerClearsTheCacheAndKeepsTheService) {
  const std::string id = service_.AddMap("Office", Wall(2));
  AddLoaded("Map", id);
  // Loading the map once is what fills the cache, so that Clear has something to remove.
  StepFrames(3);
  ASSERT_TRUE(std::filesystem::exists(CacheFile(id)));
  ASSERT_TRUE(ar::SparseSpatialMapManager::IsAvailable(Engine()));
  auto manager = ar::SparseSpatialMapManager::Create(Engine());
  manager->Clear();
  // Release ends the manager's use: a Clear after it throws instead of doing nothing.
  manager->Release();
  EXPECT_THAT([&] { manager->Clear(); },
              ThrowsMessage<std::runtime_error>(HasSubstr("the manager was released")));
  EXPECT_FALSE(std::filesystem::exists(CacheFile(id)));
  EXPECT_THAT(service_.StoredMapIds(), ElementsAre(id));
  EXPECT_TRUE(std::filesystem::exists(AppDataPath())) << "only the cache goes";

  Engine().SetAppDataFolder("");
  // The two calls have to agree: where IsAvailable says false, Create throws rather than returning
  // a manager that cannot work. Callers can therefore ask first.
  EXPECT_FALSE(ar::SparseSpatialMapManager::IsAvailable(Engine()));
  EXPECT_THAT([&] { ar::SparseSpatialMapManager::Create(Engine()); },
              ThrowsMessage<std::runtime_error>(HasSubstr("no local map cache on this device")));
}

TEST(SparseMapSourceTest, WritesIdThenName) {
  const ar::SparseSpatialMapSource source{"abc", "Kitchen"};
  // Writing puts ID before Name, while reading takes the two in either order, as the next check
  // shows with Name first.
  EXPECT_EQ(engine::JsonWrite(source), R"({"ID":"abc","Name":"Kitchen"})");
  EXPECT_EQ(engine::JsonRead<ar::SparseSpatialMapSource>(R"({"Name":"N","ID":"i"})"),
            (ar::SparseSpatialMapSource{"i", "N"}));
}

TEST(MappingNamesTest, NamesAreThePackagesTexts) {
  EXPECT_EQ(ar::Name(ar::SparseWorkingMode::Build), "Build");
  EXPECT_EQ(ar::Name(ar::SparseWorkingMode::Localize), "Localize");
  EXPECT_EQ(ar::Name(ar::LocalizationMode::UntilSuccess), "UntilSuccess");
  EXPECT_EQ(ar::Name(ar::LocalizationMode::KeepUpdate), "KeepUpdate");
  const std::pair<ar::CloudStatus, const char*> cloud[] = {
      {ar::CloudStatus::UnknownError, "UnknownError"},
      {ar::CloudStatus::FoundTarget, "FoundTarget"},
      {ar::CloudStatus::TargetNotFound, "TargetNotFound"},
      {ar::CloudStatus::ReachedAccessLimit, "ReachedAccessLimit"},
      {ar::CloudStatus::RequestIntervalTooLow, "RequestIntervalTooLow"},
  };
  // The texts are compared as exact strings, so changing one in the library breaks this test.
  for (const auto& [value, text] : cloud) EXPECT_EQ(ar::Name(value), text);
  // A config left as it is uses UntilSuccess, so a localizer stays with the first map it finds
  // unless the caller asks for KeepUpdate.
  EXPECT_EQ(ar::SparseSpatialMapLocalizerConfig{}.localizationMode, ar::LocalizationMode::UntilSuccess);
}

}  // namespace
