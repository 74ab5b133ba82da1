#pragma once
// Ties the sparse map worker of one live AR session to the maps the editor works on: builds and hosts a
// new map, or loads stored maps and re-creates their props. It owns every sparse map and prop it makes
// and destroys them on Dispose (or when it goes without one).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/image.h"
#include "platform/ar/sparse_spatial_map.h"
#include "platform/ar/sparse_spatial_map_worker.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "sparse_map_editor/map_meta.h"

namespace engine {
class Engine;
}

namespace SpatialMap_SparseSpatialMap {

class MapSession {
 public:
  static constexpr float kSuccessSeconds = 3;
  static constexpr float kFailureSeconds = 5;
  static constexpr engine::Color32 kLocalizedColor{11, 205, 255, 255};
  static constexpr engine::Color32 kStoppedColor{163, 236, 255, 255};
  // From this many loaded maps the localiser keeps updating after a first success.
  static constexpr std::size_t kKeepUpdatingFromMaps = 2;

  // Where the load of a stored map stands; its props exist only once it has loaded.
  enum class LoadState { Pending, Loaded, Failed };

  class MapData {
   public:
    // Shared with the list the session was made from.
    std::shared_ptr<MapMeta> Meta;
    engine::Ref<ar::SparseSpatialMap> Controller;
    std::vector<engine::Ref<engine::SceneObject>> Props;
    LoadState Load = LoadState::Pending;
    // Stored props that could not be shown (a template that no longer exists, an unusable transform),
    // as they were read, so saving the map writes them back unchanged.
    std::vector<MapMeta::PropInfo> UnshownProps;
  };

  engine::Ref<ar::SparseSpatialMapWorker> MapWorker;
  std::vector<MapData> Maps;

  // One entry of Maps per record of `maps`, in order; none when it is absent.
  MapSession(engine::Engine& engine, ar::SparseSpatialMapWorker* worker, const MapMetaList* maps);
  MapSession(const MapSession&) = delete;
  MapSession& operator=(const MapSession&) = delete;
  ~MapSession();

  bool IsSaving() const { return isSaving_; }
  // The built map was hosted (also when its metadata could not be written).
  bool Saved() const { return saved_; }
  bool Disposed() const { return disposed_; }

  void SetupMapBuilder(const ar::SparseSpatialMap& mapTemplate);
  // Hosts the built map; the outcome arrives later. Each attempt writes the metadata and tells the user
  // at most once, however often it is retried. A hosted map whose metadata cannot be written is told as
  // such, and its ID and name go to the log so it can be recovered.
  void Save(const std::string& name, const std::optional<ar::Image>& preview);
  void LoadMapMeta(const ar::SparseSpatialMap& mapTemplate, bool showPointCloud);
  // The first point of the localised map hit at a normalised view point (0..1, origin lower left), in
  // world coordinates.
  std::optional<engine::Vector3> HitTestOne(engine::Vector2 pointInView) const;
  // Empties the AR package's local map cache; nothing when there is none on this device. Throws when it
  // cannot be cleared.
  static void ClearCache(engine::Engine& engine);
  // Destroys what the session made and drops every handler it added; a second call does nothing.
  void Dispose();

 private:
  void OnHostFinished(const ar::SparseSpatialMapInfo& info, bool success, const std::string& error);
  void OnMapLoaded(std::size_t index, const ar::SparseSpatialMapInfo& info, bool success,
                   const std::string& error);
  void OnLocalized(const engine::Ref<ar::SparseSpatialMap>& map, bool localized);
  void CreateProps(MapData& data, ar::SparseSpatialMap& map);
  void Popup(const std::string& text, float seconds) const;

  engine::Engine& engine_;
  engine::Ref<ar::SparseSpatialMap> builderMapController;
  bool isSaving_ = false;
  bool saved_ = false;
  bool disposed_ = false;
  // The map whose hosting outcome the session listens to, subscribed once.
  engine::Ref<ar::SparseSpatialMap> hostListened_;
  engine::Connection hostConnection_;
  std::vector<engine::Connection> connections_;
};

// How views hold the session of the view manager: reads as absent once the session is disposed or gone.
class MapSessionHandle {
 public:
  MapSessionHandle() = default;
  MapSessionHandle(const std::shared_ptr<MapSession>& session) : session_(session) {}
  std::shared_ptr<MapSession> Get() const {
    std::shared_ptr<MapSession> session = session_.lock();
    return session && !session->Disposed() ? session : nullptr;
  }
  explicit operator bool() const { return Get() != nullptr; }

 private:
  std::weak_ptr<MapSession> session_;
};

}  // namespace SpatialMap_SparseSpatialMap
