/*
 * Answers map host and download requests from a local folder, a set number of frames after each
 * was made. Host and Download only queue a request, with its due frame and any failure lined up
 * for it; Update, run on later frames, does the file work and calls the handlers. Each stored map
 * is a folder named by its ID, holding a JSON record and, if there is one, a PNG preview. AddMap,
 * RemoveMap, StoredMap and Preview work on the same folders at once, past the queue, its delay and
 * its failures.
 */
#include "platform/ar/sim/map_service_simulator.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "platform/ar/ar_system.h"
#include "platform/ar/image_convert.h"
#include "platform/ar/map_cache.h"
#include "platform/ar/map_system.h"
#include "platform/ar/stored_map_record.h"
#include "platform/ar/target.h"
#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/engine/json_record.h"

namespace ar::sim {

namespace {
// Written into every record and compared on reading, so raising it makes maps already on disk read
// as damaged.
constexpr int kStoredVersion = 1;
constexpr const char* kMapFile = "map.json";
constexpr const char* kPreviewFile = "preview.png";

using ar::StoredMapRecord;

MapServiceResult Failed(std::string error) {
  MapServiceResult result;
  result.error = std::move(error);
  return result;
}
}  // namespace

// The reference is taken before ownership moves to the mapping system; it stays good only while
// that system keeps this service.
MapServiceSimulator& MapServiceSimulator::Install(engine::Engine& engine) {
  auto service = std::make_unique<MapServiceSimulator>(engine);
  MapServiceSimulator& ref = *service;
  MappingSystem::Of(engine).SetMapService(std::move(service));
  return ref;
}

std::string MapServiceSimulator::Folder() const {
  if (folder_) return *folder_;
  return engine::FileService::Combine(engine_.AppDataFolder(), kDefaultFolderName);
}

std::string MapServiceSimulator::MapFolder(const std::string& id) const {
  return engine::FileService::Combine(Folder(), id);
}

// Time is counted in frames, not by a clock, so a latency of 3 on a request made in frame 10 makes
// it due in frame 13.
std::int64_t MapServiceSimulator::Now() const {
  return ArSystem::Of(engine_).FrameIndex();
}

// With previewFile given, its bytes are written as they are; with null, the request's own preview,
// if not empty, is encoded here, which is the way AddMap takes. Returns the new map's ID, or
// throws after removing the folder.
std::string MapServiceSimulator::Store(const MapHostRequest& request,
                                       const std::vector<std::uint8_t>* previewFile) const {
  engine::FileService& files = engine_.Files();
  const std::string id = Target::NewUniqueId();
  const std::string folder = MapFolder(id);
  try {
    files.CreateDirectory(folder);
    if (previewFile) {
      files.WriteAllBytes(engine::FileService::Combine(folder, kPreviewFile), *previewFile);
    } else if (request.preview && !request.preview->Empty()) {
      files.WriteAllBytes(engine::FileService::Combine(folder, kPreviewFile),
                          assets::EncodePng(ToEngineImage(*request.preview), assets::PngCompression::Fast));
    }
    const StoredMapRecord record{kStoredVersion, id, request.name, request.points};
    // Written last: StoredMapIds and RunDownload both go by this file, so a folder without it does
    // not count as a map.
    files.WriteAllText(engine::FileService::Combine(folder, kMapFile), engine::JsonWrite(record));
  } catch (...) {
    // A half-written map is never left to be found later.
    try {
      // An error while cleaning up is swallowed so that the rethrow below still reports the first
      // one.
      files.DeleteDirectory(folder, true);
    } catch (...) {
    }
    throw;
  }
  return id;
}

std::string MapServiceSimulator::AddMap(const std::string& name, const std::vector<engine::Vector3>& points,
                                        const std::optional<Image>& preview) {
  return Store(MapHostRequest{name, points, preview}, nullptr);
}

void MapServiceSimulator::RemoveMap(const std::string& id) {
  // The ID becomes part of a path that is deleted with all its contents, so it is checked before
  // the path is built.
  if (!IsValidMapId(id)) throw std::invalid_argument("RemoveMap: invalid map ID");
  engine_.Files().DeleteDirectory(MapFolder(id), true);
}

std::vector<std::string> MapServiceSimulator::StoredMapIds() const {
  std::vector<std::string> ids;
  engine::FileService& files = engine_.Files();
  if (!files.DirectoryExists(Folder())) return ids;
  for (const std::string& path : files.ListDirectories(Folder())) {
    const std::string id = engine::FileService::GetFileName(path);
    if (IsValidMapId(id) && files.FileExists(engine::FileService::Combine(path, kMapFile))) ids.push_back(id);
  }
  // Sorted so that the result does not depend on the order in which the file system lists folders.
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<SparseMapPayload> MapServiceSimulator::StoredMap(const std::string& id) const {
  const MapServiceResult result = RunDownload(id);
  if (!result.success) return std::nullopt;
  return result.map;
}

std::optional<Image> MapServiceSimulator::Preview(const std::string& id) const {
  if (!IsValidMapId(id)) return std::nullopt;
  const std::string path = engine::FileService::Combine(MapFolder(id), kPreviewFile);
  if (!engine_.Files().FileExists(path)) return std::nullopt;
  return DecodePicture(engine_.Files().ReadAllBytes(path));
}

void MapServiceSimulator::Host(MapHostRequest request, MapServiceCallback done) {
  ++hostRequests_;
  // A failure is used up when the request is made, not when it is answered, so failures fall to
  // requests in the order of sending.
  std::optional<std::string> failure;
  if (!hostFailures_.empty()) {
    failure = std::move(hostFailures_.front());
    hostFailures_.pop_front();
  }
  // The preview is encoded off the frame, while the answer is on its way.
  std::shared_future<std::vector<std::uint8_t>> previewFile;
  // A request bound to fail stores nothing, so its preview is not encoded.
  if (!failure && request.preview && !request.preview->Empty()) {
    previewFile = engine_.Workers()
                      .Submit([preview = std::move(*request.preview)] {
                        return assets::EncodePng(ToEngineImage(preview), assets::PngCompression::Fast);
                      })
                      .share();
    // The image has been moved into the worker's task; from here on the encoded bytes stand for
    // it.
    request.preview.reset();
  }
  pending_.push_back({Now() + latency_, true, std::move(request), std::string(), std::move(failure),
                      std::move(done), std::move(previewFile)});
}

void MapServiceSimulator::Download(const std::string& id, MapServiceCallback done) {
  ++downloadRequests_;
  std::optional<std::string> failure;
  if (!downloadFailures_.empty()) {
    failure = std::move(downloadFailures_.front());
    downloadFailures_.pop_front();
  }
  pending_.push_back(
      {Now() + latency_, false, MapHostRequest{}, id, std::move(failure), std::move(done), {}});
}

// Turns what Store throws into a failed result, so the requester gets an answer either way.
MapServiceResult MapServiceSimulator::RunHost(const MapHostRequest& request,
                                              const std::vector<std::uint8_t>* previewFile) const {
  try {
    MapServiceResult result;
    result.map = SparseMapPayload{Store(request, previewFile), request.name, request.points};
    result.success = true;
    return result;
  } catch (const std::exception& e) {
    return Failed(std::string("the map could not be stored: ") + e.what());
  }
}

MapServiceResult MapServiceSimulator::RunDownload(const std::string& id) const {
  if (!IsValidMapId(id)) return Failed("invalid map ID");
  const std::string path = engine::FileService::Combine(MapFolder(id), kMapFile);
  engine::FileService& files = engine_.Files();
  if (!files.FileExists(path)) return Failed("map not found: " + id);
  try {
    const std::optional<StoredMapRecord> record = engine::JsonRead<StoredMapRecord>(files.ReadAllText(path));
    // The ID inside the record must match the folder's name, so a map folder copied under another
    // ID is refused.
    if (!record || record->Version != kStoredVersion || record->ID != id)
      return Failed("the stored map is damaged: " + id);
    MapServiceResult result;
    result.success = true;
    result.map = SparseMapPayload{record->ID, record->Name, record->Points};
    return result;
  } catch (const std::exception& e) {
    return Failed("the stored map is damaged: " + id + " (" + e.what() + ")");
  }
}

void MapServiceSimulator::Update() {
  const std::int64_t now = Now();
  // Answered in request order; an answer's handler may send new requests, which wait for later frames.
  std::deque<Pending> due;
  // A preview still being encoded holds its answer, and those after it, to a later frame: the frame never
  // waits for it.
  const auto encoding = [](const Pending& p) {
    // Downloads, failed requests and maps without a preview carry no future, and waiting on an
    // empty one is undefined, hence the valid() test first.
    return p.previewFile.valid() &&
           p.previewFile.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
  };
  // Only the front is tested, which keeps answers in order: if a host request due in frame 13 is
  // still encoding, a download also due in 13 stays behind it. Due entries leave the queue before
  // any handler runs, so a request a handler makes with zero latency is not answered in this same
  // call.
  while (!pending_.empty() && pending_.front().dueFrame <= now && !encoding(pending_.front())) {
    due.push_back(std::move(pending_.front()));
    pending_.pop_front();
  }
  for (Pending& p : due) {
    MapServiceResult result;
    if (p.failure) {
      result = Failed(*p.failure);
    } else if (!p.host) {
      result = RunDownload(p.id);
    } else {
      try {
        // get() on a shared future returns a reference to the stored bytes, so the pointer holds
        // while p lives. It also rethrows what the encoder threw, which happens before RunHost is
        // entered and so needs the catch here.
        result = RunHost(p.request, p.previewFile.valid() ? &p.previewFile.get() : nullptr);
      } catch (const std::exception& e) {
        result = Failed(std::string("the map preview could not be encoded: ") + e.what());
      }
    }
    engine_.Protected([&] { p.done(std::move(result)); });
  }
}

}  // namespace ar::sim
