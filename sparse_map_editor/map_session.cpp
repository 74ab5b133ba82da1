/*
 * Runs one session on a map worker, either building a new map or loading stored ones. Building
 * goes from SetupMapBuilder through Save to OnHostFinished, which writes the metadata record once
 * the service has accepted the map. Loading goes through LoadMapMeta, whose handlers report each
 * map's result, place its props and recolour its point cloud as localization comes and goes. The
 * handlers capture the session itself, so Dispose cuts the connections before it destroys the maps
 * and props.
 */
#include "sparse_map_editor/map_session.h"

#include <cmath>
#include <exception>
#include <stdexcept>

#include "platform/ar/message_popup.h"
#include "platform/ar/sparse_spatial_map_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "sparse_map_editor/map_meta_manager.h"
#include "sparse_map_editor/prop_collection.h"

namespace SpatialMap_SparseSpatialMap {

namespace {

// Accepts null, so callers can pass the result of a reference that may be empty.
void DestroyIfAlive(engine::SceneObject* object) {
  if (object) object->GetEngine().Destroy(*object);
}

// Reads the first count values without a bounds check; UsableTransform compares the sizes before
// calling it.
bool AllFinite(const std::vector<float>& values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Enough finite values for a position, a rotation that is not all zeros and a scale.
bool UsableTransform(const MapMeta::PropInfo& p) {
  if (p.Position.size() < 3 || p.Rotation.size() < 4 || p.Scale.size() < 3) return false;
  if (!AllFinite(p.Position, 3) || !AllFinite(p.Rotation, 4) || !AllFinite(p.Scale, 3)) return false;
  // Four zeros describe no rotation at all. They are also the default of PropInfo, so a record
  // whose rotation was never filled in is turned down here.
  return p.Rotation[0] != 0 || p.Rotation[1] != 0 || p.Rotation[2] != 0 || p.Rotation[3] != 0;
}

}  // namespace

// A null list leaves Maps empty, which suits a session that only builds. Otherwise each entry
// shares its record with the caller's list and starts as Pending, without a controller or props.
MapSession::MapSession(engine::Engine& engine, ar::SparseSpatialMapWorker* worker, const MapMetaList* maps)
    : MapWorker(worker), engine_(engine) {
  if (!maps) return;
  for (const std::shared_ptr<MapMeta>& meta : *maps)
    Maps.push_back(MapData{meta, nullptr, {}, LoadState::Pending, {}});
}

MapSession::~MapSession() {
  Dispose();
}

void MapSession::Popup(const std::string& text, float seconds) const {
  ar::MessagePopup::Of(engine_).EnqueueMessage(text, seconds);
}

void MapSession::SetupMapBuilder(const ar::SparseSpatialMap& mapTemplate) {
  ar::SparseSpatialMap& map = engine_.Instantiate(mapTemplate);
  builderMapController = &map;
  map.sourceKind = ar::SparseMapSourceKind::MapBuilder;
  map.mapWorker = MapWorker.Get();
  map.showPointCloud = true;
}

void MapSession::Save(const std::string& name, const std::optional<ar::Image>& preview) {
  // Stays set after Host returns, because the outcome arrives through the MapHost event;
  // OnHostFinished clears it, or the catch below when the attempt fails at once.
  isSaving_ = true;
  try {
    ar::SparseSpatialMap* builder = MapWorker ? MapWorker->BuilderMapController() : nullptr;
    if (!builder) throw std::runtime_error("there is no map being built");
    // One handler for every attempt, so a retry reports its own outcome once.
    if (!hostConnection_.Connected() || !hostListened_ || hostListened_.Get() != builder) {
      // Remembers which builder the handler is attached to. A retry on the same builder finds the
      // connection in place and skips this block, while a different builder gets a handler of its
      // own.
      hostListened_ = builder;
      hostConnection_ =
          builder->MapHost.Connect([this](ar::SparseSpatialMapInfo info, bool success, std::string error) {
            OnHostFinished(info, success, error);
          });
    }
    builder->Host(name, preview);
  } catch (const std::exception& e) {
    Popup(std::string("Fail to host map: ") + e.what(), kFailureSeconds);
    isSaving_ = false;
  }
}

// Ends a save in one of three ways: hosted and recorded, hosted but without a record, or not
// hosted. The first two set saved_; the last leaves it as it was and shows the service's error, if
// there is one.
void MapSession::OnHostFinished(const ar::SparseSpatialMapInfo& info, bool success,
                                const std::string& error) {
  if (success) {
    std::string failure;
    // The new record starts with no props.
    if (!MapMetaManager::Save(engine_, MapMeta(info, {}), &failure)) {
      // The map is in the service, but without its record the editor can never list it.
      engine_.GetLog().Error("Map hosted but its record was not saved: {name = " + info.Name +
                             ", id = " + info.ID + "}: " + failure);
      Popup("Map hosted but not saved: " + failure, kFailureSeconds);
      // Hosted all the same: a retry would host a second copy of the map.
      saved_ = true;
      isSaving_ = false;
      return;
    }
    const std::string lineBreak(engine_.Platform().LineBreak());
    Popup("Map Generated", kSuccessSeconds);
    Popup("Notice: map name can be changed on website," + lineBreak +
              "while the SDK side will not get updated until map cache cleared and a re-download has been "
              "triggered.",
          kFailureSeconds);
    saved_ = true;
  } else {
    Popup(error.empty() ? std::string("Fail to generate Map") : "Fail to generate Map\n error: " + error,
          kFailureSeconds);
  }
  isSaving_ = false;
}

void MapSession::LoadMapMeta(const ar::SparseSpatialMap& mapTemplate, bool showPointCloud) {
  ar::SparseSpatialMapWorker* worker = MapWorker.Get();
  // Nothing is instantiated without a worker and its localizer, so the entries stay Pending.
  if (!worker || !worker->Localizer()) return;
  // Chosen by the number of maps in the session and set before localization starts.
  if (Maps.size() >= kKeepUpdatingFromMaps)
    worker->Localizer()->LocalizerConfig.localizationMode = ar::LocalizationMode::KeepUpdate;
  for (std::size_t i = 0; i < Maps.size(); ++i) {
    MapData& data = Maps[i];
    ar::SparseSpatialMap& map = engine_.Instantiate(mapTemplate);
    map.sourceKind = ar::SparseMapSourceKind::MapService;
    // An entry without a record gets an empty identity instead of a null access; CreateProps skips
    // such an entry later.
    map.mapServiceSource = data.Meta ? data.Meta->Map : MapIdentity{};
    map.mapWorker = worker;
    map.showPointCloud = showPointCloud;
    const engine::Ref<ar::SparseSpatialMap> ref(&map);
    // The load handler carries the entry's index, so Maps must keep its order and size while the
    // connections live. The two localization handlers carry a reference to the map instead, which
    // OnLocalized checks before use.
    connections_.push_back(
        map.MapLoad.Connect([this, i](ar::SparseSpatialMapInfo info, bool success, std::string error) {
          OnMapLoaded(i, info, success, error);
        }));
    connections_.push_back(map.MapLocalized.Connect([this, ref] { OnLocalized(ref, true); }));
    connections_.push_back(map.MapStopLocalize.Connect([this, ref] { OnLocalized(ref, false); }));
    data.Controller = &map;
  }
  // Comes last, so every map has its source, worker and handlers before localization starts.
  worker->Localizer()->StartLocalization();
}

// Reports every result, but places props only after a success and only while the map's controller
// still exists. A failed map is marked Failed and stays in the list.
void MapSession::OnMapLoaded(std::size_t index, const ar::SparseSpatialMapInfo& info, bool success,
                             const std::string& error) {
  const std::string lineBreak(engine_.Platform().LineBreak());
  const std::string workerName = MapWorker ? MapWorker->Owner().Name() : std::string();
  Popup("Load map {name = " + info.Name + ", id = " + info.ID + "} into " + workerName + lineBreak + " => " +
            (success ? "True" : "False") + (error.empty() ? std::string() : " <" + error + ">"),
        success ? kSuccessSeconds : kFailureSeconds);
  if (index < Maps.size()) Maps[index].Load = success ? LoadState::Loaded : LoadState::Failed;
  if (!success) return;
  Popup("Notice: By default (MainViewRecycleBinClearMapCacheOnly == false)," + lineBreak +
            "load map will not trigger a download in this sample." + lineBreak +
            "Map cache is used (CacheKeeper.clear not called alone)." + lineBreak +
            "Statistical request count will not be increased (more details on Lumo website).",
        kFailureSeconds);
  if (index >= Maps.size()) return;
  MapData& data = Maps[index];
  if (ar::SparseSpatialMap* map = data.Controller.Get()) CreateProps(data, *map);
}

// Sorts each stored prop into one of two lists: Props for the objects created, UnshownProps for
// records that have no templet or an unusable transform. A bad record is therefore kept and logged
// rather than lost, and it does not stop the ones after it.
void MapSession::CreateProps(MapData& data, ar::SparseSpatialMap& map) {
  if (!data.Meta) return;
  // Emptied first, so a repeated load does not list the same record twice.
  data.UnshownProps.clear();
  PropCollection* collection = PropCollection::Instance.Get(engine_).Get();
  for (const MapMeta::PropInfo& p : data.Meta->Props) {
    const Templet* templet = collection ? collection->Find(p.Name) : nullptr;
    if (!templet) {
      engine_.GetLog().Info("Missing prop templet: " + p.Name);
      data.UnshownProps.push_back(p);
      continue;
    }
    if (!UsableTransform(p)) {
      engine_.GetLog().Info("Bad prop transform: " + p.Name);
      data.UnshownProps.push_back(p);
      continue;
    }
    // Made a child of the map, since the stored position, rotation and scale are relative to it.
    engine::SceneObject& prop = engine_.Instantiate(*templet->Object, &map.GetTransform(), false);
    engine::Transform& t = prop.GetTransform();
    t.SetLocalPosition({p.Position[0], p.Position[1], p.Position[2]});
    // The constructor takes first the component that the record stores last: a stored {0, 0, 0, 1}
    // becomes Quaternion(1, 0, 0, 0).
    t.SetLocalRotation(engine::Quaternion(p.Rotation[3], p.Rotation[0], p.Rotation[1], p.Rotation[2]));
    t.SetLocalScale({p.Scale[0], p.Scale[1], p.Scale[2]});
    prop.SetName(p.Name);
    data.Props.emplace_back(&prop);
  }
}

void MapSession::OnLocalized(const engine::Ref<ar::SparseSpatialMap>& ref, bool localized) {
  ar::SparseSpatialMap* map = ref.Get();
  // The reference may outlive the map, in which case there is nothing to recolour.
  if (!map) return;
  const std::string name = map->MapInfo() ? map->MapInfo()->Name : std::string();
  Popup((localized ? "Localized map {name = " : "Stopped localize map {name = ") + name + "}",
        kSuccessSeconds);
  // Reads the current parameters, changes the start colour and writes them back, so the map's
  // other particle settings are kept.
  ar::PointCloudParticleParameters parameters = map->PointCloudParticleParameter();
  parameters.startColor = engine::FromBytes(localized ? kLocalizedColor : kStoppedColor);
  map->SetPointCloudParticleParameter(parameters);
}

// Gives the first hit on the localized map's point cloud, or no value when there is no worker, no
// localized map or no hit. Hit points are in the map's own space, so the map's transform converts
// the result to world space.
std::optional<engine::Vector3> MapSession::HitTestOne(engine::Vector2 pointInView) const {
  ar::SparseSpatialMapWorker* worker = MapWorker.Get();
  ar::SparseSpatialMap* map = worker ? worker->LocalizedMap() : nullptr;
  if (!map) return std::nullopt;
  const std::vector<engine::Vector3> points = map->HitTest(pointInView);
  if (points.empty()) return std::nullopt;
  return map->GetTransform().TransformPoint(points.front());
}

// Static, so the map list can clear the cache without a session. It returns quietly where the
// manager is unavailable, and lets an exception from clearing through to the caller, which
// ClearAll turns into a message.
void MapSession::ClearCache(engine::Engine& engine) {
  if (!ar::SparseSpatialMapManager::IsAvailable(engine)) return;
  // The manager lets go of the cache when it goes, also when clearing throws.
  std::unique_ptr<ar::SparseSpatialMapManager> manager = ar::SparseSpatialMapManager::Create(engine);
  manager->Clear();
  manager->Release();
}

// May be called early and again by the destructor; the flag makes later calls do nothing. The
// worker is not destroyed here, only what the session instantiated.
void MapSession::Dispose() {
  if (disposed_) return;
  // Goes first, so that no event raised while the maps are being destroyed can call back into the
  // session.
  connections_.clear();
  hostConnection_.Disconnect();
  for (MapData& data : Maps) {
    DestroyIfAlive(data.Controller ? &data.Controller->Owner() : nullptr);
    for (const auto& prop : data.Props) DestroyIfAlive(prop.Get());
  }
  DestroyIfAlive(builderMapController ? &builderMapController->Owner() : nullptr);
  disposed_ = true;
}

}  // namespace SpatialMap_SparseSpatialMap
