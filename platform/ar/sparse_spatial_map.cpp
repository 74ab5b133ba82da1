/*
 * Holds the points of a sparse map, which are either gathered from what the device observes or
 * loaded by ID, and lets callers hit test and host them. Sync runs from the script events, binds
 * the map to its current worker and starts the load once a worker is bound and an ID is set. A
 * load tries the cache, then the map service, and ends in FinishLoad or FailLoad, which raise
 * MapLoad on the map first and on the worker second. Answers come later, so their callbacks hold a
 * Ref and do nothing when the map is gone.
 */
#include "platform/ar/sparse_spatial_map.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "platform/ar/ar_session.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/map_cache.h"
#include "platform/ar/map_system.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"

namespace ar {

namespace {
// A point counts as hit when it lies this close to the ray: a small cone, with a floor for near points.
constexpr float kHitConeTangent = 0.02f;
constexpr float kHitMinimumRadius = 0.01f;

// The active session's camera goes before the engine's main camera, so that hit tests use the view
// the session drives.
engine::Camera* ViewCamera(engine::Engine& engine) {
  if (ArSession* session = ArSystem::Of(engine).ActiveSession(); session && session->camera) {
    return session->camera.Get();
  }
  return engine.MainCamera();
}
}  // namespace

// Copies the settings, event handlers and particles only. Points, known ids, map info, the bound
// worker and the load flags are left out, so a copy binds and loads for itself.
SparseSpatialMap::SparseSpatialMap(const SparseSpatialMap& other)
    : engine::Script(other),
      sourceKind(other.sourceKind),
      mapServiceSource(other.mapServiceSource),
      mapWorker(other.mapWorker),
      showPointCloud(other.showPointCloud),
      MapLoad(other.MapLoad),
      MapHost(other.MapHost),
      MapLocalized(other.MapLocalized),
      MapStopLocalize(other.MapStopLocalize),
      particles_(other.particles_) {}

SparseSpatialMap::~SparseSpatialMap() = default;

void SparseSpatialMap::OnEnabled() {
  // Holds back the first binding until OnBeforeFirstFrame, so that fields set right after creation
  // are in place by then. When the map is enabled again later, it binds at once.
  if (started_) Sync();
}

void SparseSpatialMap::OnBeforeFirstFrame() {
  started_ = true;
  Sync();
}

void SparseSpatialMap::OnFrame() {
  Sync();
}

void SparseSpatialMap::OnDisabled() {
  if (boundWorker_) boundWorker_->Unbind(*this);
  // Cleared so that the next Sync sees a difference from mapWorker and binds again, even if the
  // worker is still the same.
  boundWorker_ = nullptr;
}

void SparseSpatialMap::Sync() {
  if (!IsActiveAndEnabled()) return;
  // mapWorker can be changed at any time; the next Sync notices it here and leaves the old worker
  // before joining the new one.
  if (mapWorker.Get() != boundWorker_.Get()) {
    if (boundWorker_) boundWorker_->Unbind(*this);
    boundWorker_ = mapWorker;
    if (boundWorker_) boundWorker_->Bind(*this);
  }
  // Neither FinishLoad nor FailLoad clears loadStarted_, so this starts a load once and does not
  // repeat a failed one every frame.
  if (sourceKind == SparseMapSourceKind::MapService && !loadStarted_ && boundWorker_ &&
      !mapServiceSource.ID.empty()) {
    StartLoad();
  }
}

void SparseSpatialMap::StartLoad() {
  loadStarted_ = true;
  engine::Engine& engine = GetEngine();
  MappingSystem& mapping = MappingSystem::Of(engine);
  const engine::Ref<SparseSpatialMap> self(this);
  const std::string id = mapServiceSource.ID;
  if (!IsValidMapId(id)) {
    // Posted instead of raised here, so that handlers do not run in the middle of Sync.
    mapping.Post([self] {
      if (self) self->FailLoad("invalid map ID");
    });
    return;
  }
  // The cache answers in the next device update too, so a load never ends inside the frame that started it.
  if (std::optional<SparseMapPayload> cached = MapCache(engine).Read(id)) {
    mapping.Post([self, map = std::move(*cached)] {
      if (self) self->FinishLoad(map);
    });
    return;
  }
  MapService* service = mapping.GetMapService();
  if (!service) {
    mapping.Post([self] {
      if (self) self->FailLoad("no map service is available");
    });
    return;
  }
  service->Download(id, [self, &engine](MapServiceResult result) {
    if (!self) return;
    if (!result.success) {
      // Handlers get a readable reason even when the service gives no error text.
      self->FailLoad(result.error.empty() ? "the map could not be downloaded" : result.error);
      return;
    }
    // Failing to cache costs only a new download next time, so it is logged and the load still
    // succeeds.
    try {
      MapCache(engine).Write(result.map);
    } catch (const std::exception& e) {
      engine.GetLog().Warning(std::string("Sparse map cache: the downloaded map was not cached: ") +
                              e.what());
    }
    self->FinishLoad(result.map);
  });
}

void SparseSpatialMap::FinishLoad(const SparseMapPayload& map) {
  points_ = map.points;
  // Loaded points carry no sensor ids, so the ids known so far no longer describe the contents of
  // points_.
  knownIds_.clear();
  loaded_ = true;
  info_ = SparseSpatialMapInfo{map.id, map.name};
  // Both events get this copy, so a handler of the first that changes the map's state does not
  // alter what the second reports.
  const SparseSpatialMapInfo info = *info_;
  GetEngine().Protected([&] { MapLoad.Raise(info, true, std::string()); });
  // Read only after the map's own handlers ran: one of them may have disabled the map, which
  // clears boundWorker_.
  if (boundWorker_) boundWorker_->RaiseMapLoad(*this, info, true, std::string());
}

void SparseSpatialMap::FailLoad(const std::string& error) {
  // Nothing was loaded, so the event names the map that was asked for.
  const SparseSpatialMapInfo info = mapServiceSource;
  GetEngine().Protected([&] { MapLoad.Raise(info, false, error); });
  if (boundWorker_) boundWorker_->RaiseMapLoad(*this, info, false, error);
}

// Suppose ids 2 and 5 are known and the sensor gives 5, 3, 7, 3. In id order the walk skips the
// second 3 and the known 5, leaving indices 1 and 2 as fresh; knownIds_ becomes 2, 3, 5, 7 and the
// positions of 3 and 7 are appended to points_.
void SparseSpatialMap::AddObservedPoints(const std::vector<ObservedPoint>& points) {
  // The device sees the same points again every frame; only the ones not known yet join, in the order they
  // were first seen. The walk goes through the points in id order beside the sorted known ids; sensors give
  // points in id order already, so sorting is rarely needed.
  const auto collect = [&](auto indexAt) {
    std::vector<std::size_t> fresh;  // indices into `points`, in id order
    auto known = knownIds_.begin();
    for (std::size_t rank = 0; rank < points.size(); ++rank) {
      const std::uint64_t id = points[indexAt(rank)].id;
      // Equal ids are neighbours in this order, so looking one rank back is enough to drop repeats
      // within one observation.
      if (rank > 0 && points[indexAt(rank - 1)].id == id) continue;
      while (known != knownIds_.end() && *known < id) ++known;
      if (known == knownIds_.end() || *known != id) fresh.push_back(indexAt(rank));
    }
    return fresh;
  };
  const auto idLess = [](const ObservedPoint& a, const ObservedPoint& b) { return a.id < b.id; };
  std::vector<std::size_t> fresh;
  if (std::is_sorted(points.begin(), points.end(), idLess)) {
    fresh = collect([](std::size_t rank) { return rank; });
  } else {
    // Stable, so of points sharing an id the first seen comes first and is the one kept.
    std::vector<std::size_t> order(points.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return points[a].id < points[b].id; });
    fresh = collect([&](std::size_t rank) { return order[rank]; });
  }
  if (fresh.empty()) return;

  std::vector<std::uint64_t> merged;
  merged.reserve(knownIds_.size() + fresh.size());
  auto from = knownIds_.begin();
  for (std::size_t i : fresh) {
    // A merge of two sorted lists keeps knownIds_ sorted and free of repeats, which the walk in
    // the next call relies on.
    for (; from != knownIds_.end() && *from < points[i].id; ++from) merged.push_back(*from);
    merged.push_back(points[i].id);
  }
  merged.insert(merged.end(), from, knownIds_.end());
  knownIds_ = std::move(merged);

  // Back from id order to the order of observation. As a result, entries of points_ and knownIds_
  // at the same index need not belong together.
  std::sort(fresh.begin(), fresh.end());
  for (std::size_t i : fresh) points_.push_back(points[i].position);
}

// Returns the hit points in the map's own coordinates, nearest along the ray first; without
// points, an owner or a camera the list is empty.
std::vector<engine::Vector3> SparseSpatialMap::HitTest(engine::Vector2 viewPoint) const {
  if (points_.empty() || !HasOwner()) return {};
  engine::Camera* camera = ViewCamera(GetEngine());
  if (!camera) return {};
  const engine::Ray ray = camera->ViewportPointToRay(viewPoint);
  const engine::Matrix4 toWorld = GetTransform().LocalToWorldMatrix();
  std::vector<std::pair<float, engine::Vector3>> hits;
  for (const engine::Vector3& local : points_) {
    const engine::Vector3 offset = engine::Vector3(toWorld * engine::Vector4(local, 1)) - ray.origin;
    const float along = glm::dot(offset, ray.direction);
    // Points behind the ray's origin, or level with it, cannot be hit.
    if (along <= 0) continue;
    const engine::Vector3 across = offset - ray.direction * along;
    // At a distance of 2 the radius is 0.04; nearer than 0.5 the cone would be thinner than 0.01,
    // so the floor applies.
    const float radius = std::max(kHitMinimumRadius, along * kHitConeTangent);
    if (glm::dot(across, across) <= radius * radius) hits.emplace_back(along, local);
  }
  // Stable, so points at equal distance keep their order in the map.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<engine::Vector3> result;
  result.reserve(hits.size());
  for (const auto& hit : hits) result.push_back(hit.second);
  return result;
}

// Wrong use throws at once, before anything is sent; the outcome of a request that was sent
// arrives through MapHost.
void SparseSpatialMap::Host(const std::string& name, const std::optional<Image>& preview) {
  if (sourceKind != SparseMapSourceKind::MapBuilder)
    throw std::runtime_error("only a map built by the worker can be hosted");
  if (!mapWorker) throw std::runtime_error("the map has no worker");
  if (hosting_) throw std::runtime_error("the map is being hosted already");
  if (name.empty()) throw std::runtime_error("the map name is empty");
  if (points_.empty()) throw std::runtime_error("the map has no points yet");
  MapService* service = MappingSystem::Of(GetEngine()).GetMapService();
  if (!service) throw std::runtime_error("no map service is available");

  MapHostRequest request{name, points_, preview};
  hosting_ = true;
  const engine::Ref<SparseSpatialMap> self(this);
  engine::Engine& engine = GetEngine();
  service->Host(std::move(request), [self, name, &engine](MapServiceResult result) {
    if (!self) return;
    // Cleared before the event is raised, so a handler may call Host again, for example to retry
    // after a failure.
    self->hosting_ = false;
    if (!result.success) {
      const std::string error = result.error.empty() ? "the map could not be hosted" : result.error;
      // A failed host has no ID to report, so the info carries an empty one with the name that was
      // asked for.
      engine.Protected([&] { self->MapHost.Raise(SparseSpatialMapInfo{std::string(), name}, false, error); });
      return;
    }
    // Set before MapHost is raised, so handlers that read the map's info already find the new ID.
    self->info_ = SparseSpatialMapInfo{result.map.id, result.map.name};
    try {
      MapCache(engine).Write(SparseMapPayload{result.map.id, result.map.name, self->points_});
    } catch (const std::exception& e) {
      engine.GetLog().Warning(std::string("Sparse map cache: the hosted map was not cached: ") + e.what());
    }
    const SparseSpatialMapInfo info = *self->info_;
    engine.Protected([&] { self->MapHost.Raise(info, true, std::string()); });
  });
}

}  // namespace ar
