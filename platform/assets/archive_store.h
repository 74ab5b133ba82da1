#pragma once
// The asset archives loaded in one engine. Reach it with `engine.Service<assets::ArchiveStore>()`; fetch
// an archive without blocking with Fetch.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/archive_contents.h"
#include "platform/assets/asset_archive.h"
#include "platform/assets/byte_buffers.h"
#include "platform/engine/engine_service.h"
#include "platform/io/request.h"

namespace engine {
class Engine;
class WorkerPool;
}  // namespace engine

namespace assets {

// An archive's contents made ready to load, on any thread: its manifest parsed, its model tables read into
// meshes, materials and textures, its checksums compared. It holds no scene object; ArchiveStore::Load
// builds the templates from it on the main thread, and throws there whatever problem it found.
class PreparedArchive {
 public:
  PreparedArchive();
  PreparedArchive(PreparedArchive&&) noexcept;
  PreparedArchive& operator=(PreparedArchive&&) noexcept;
  ~PreparedArchive();

 private:
  friend class ArchiveStore;
  friend class ArchiveBuilder;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

class ArchiveStore : public engine::EngineService {
 public:
  explicit ArchiveStore(engine::Engine& engine);
  ~ArchiveStore() override;

  // Reads the file now, through the engine's file service, and loads it as a new archive, also when the
  // same path was loaded before (the file may have been replaced). On failure logs an error naming the
  // path and the problem and returns none.
  AssetArchive* LoadFromFile(std::string_view path);
  // Reads a file whole as LoadFromFile does (into a buffer of its size, never zeroed first) and unpacks it,
  // on any thread; throws ArchiveError, or engine::FileError for a path the file service refuses.
  ArchiveContents ReadFile(std::string_view path, Checksums checksums);
  // Loads checked contents, or bytes of a zip; throws ArchiveError (or TemplateLoadError) and keeps
  // nothing of an archive that does not load.
  AssetArchive& Load(ArchiveContents contents, std::string source);
  // The same load in two steps: Prepare on any thread (the checksums left for later are shared with the
  // workers), then Load on the main thread, which only builds the templates and throws what Load above would.
  static PreparedArchive Prepare(ArchiveContents contents, engine::WorkerPool& workers);
  AssetArchive& Load(PreparedArchive prepared, std::string source);
  AssetArchive& LoadFromMemory(std::span<const std::uint8_t> zipBytes, std::string source);
  // Fetches an archive from a "file://" URL (or a plain path) through the engine's requests, prepares it on
  // their I/O thread and loads it here on the main thread; a file that is not a loadable archive is a Data
  // error. The request hands out the archive (FetchedArchive), not its bytes.
  std::shared_ptr<io::Request> Fetch(std::string url);
  // The archive a Fetch loaded; none for other fetches, on failure, and once it is unloaded.
  static AssetArchive* FetchedArchive(const io::Request& request);

  // Destroys one archive with its templates and every resource loaded from it; handles to them read as
  // absent. An archive this store does not hold is left alone.
  void Unload(const AssetArchive& archive);
  // Destroys every archive with its templates and every resource loaded from it.
  void UnloadAll();
  std::vector<AssetArchive*> Archives() const;

  void OnShutdown() override {
    UnloadAll();
    fileBuffers_.Clear();
  }

 private:
  // Prepare, leaving the checksums to be finished after the templates are built.
  static PreparedArchive StartPreparing(ArchiveContents contents, engine::WorkerPool& workers);

  engine::Engine& engine_;
  // The bytes of files read whole; a file read after another was unloaded reuses its buffer.
  ByteBufferPool fileBuffers_{std::size_t{256} << 10, 2, std::size_t{32} << 20};
  std::vector<std::unique_ptr<AssetArchive>> archives_;
};

}  // namespace assets
