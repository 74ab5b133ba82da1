#pragma once
// What the service keeps: image targets (a picture, its recognition features, a name and a physical width)
// and hosted maps (an opaque payload and a preview), behind one interface with an embedded SQLite backend
// and a PostgreSQL backend. Every write has reached the database's durable storage when it returns.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

using Bytes = std::vector<std::uint8_t>;

// The database cannot be reached or refused the work; the request may succeed later (503).
class StorageUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A database that does not look like ours, or a URL that names none (a setup error).
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TargetSummary {
  std::string id;
  std::string name;
  double width = 0;
  // The metadata as a JSON object's text.
  std::string meta = "{}";
  int pictureWidth = 0;
  int pictureHeight = 0;
  std::int64_t created = 0;  // Unix seconds
  // How well the picture can be recognised and tracked, 0 to 100 (-1 for a target stored before ratings),
  // and the reasons for what it lacks as a JSON list of strings.
  int rating = -1;
  std::string reasons = "[]";
};

struct TargetRecord {
  TargetSummary summary;
  // The picture as it was uploaded (PNG or JPEG) and its recognition features (the vision library's
  // encoding).
  Bytes picture;
  Bytes features;
};

struct MapSummary {
  std::string id;
  std::string name;
  std::int64_t created = 0;
  std::int64_t payloadBytes = 0;
  bool hasPreview = false;
};

struct MapRecord {
  MapSummary summary;
  Bytes payload;
  Bytes preview;  // a JPEG; empty when none was given
};

// A target added or removed, in the order the database took them.
struct TargetChange {
  std::int64_t sequence = 0;
  bool added = false;
  std::string id;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // The schema version after the migrations run at opening.
  virtual int SchemaVersion() = 0;

  virtual void AddTarget(const TargetRecord& target) = 0;
  virtual std::vector<TargetSummary> ListTargets() = 0;
  virtual std::optional<TargetSummary> FindTarget(const std::string& id) = 0;
  virtual std::optional<Bytes> TargetPicture(const std::string& id) = 0;
  // False when there was no such target.
  virtual bool RemoveTarget(const std::string& id) = 0;
  // Every target with its picture and features, in the order they were added, for the
  // recognition index; `each` runs once a target.
  virtual void ForEachTarget(const std::function<void(const TargetRecord&)>& each) = 0;
  // The whole record of one target, for the recognition index.
  virtual std::optional<TargetRecord> LoadTarget(const std::string& id) = 0;
  // The newest change's sequence number (0 before any), and the changes after `sequence`.
  virtual std::int64_t LastChange() = 0;
  virtual std::vector<TargetChange> ChangesSince(std::int64_t sequence) = 0;

  virtual void AddMap(const MapRecord& map) = 0;
  virtual std::vector<MapSummary> ListMaps() = 0;
  virtual std::optional<MapRecord> LoadMap(const std::string& id) = 0;
  virtual bool RemoveMap(const std::string& id) = 0;

  // Has `changed` called (on a thread of the storage's own) whenever the targets may have changed in
  // another process (`resync` false), and with `resync` true whenever a lost connection to the database is
  // back and notices may have been missed; false for a
  // backend that cannot tell, whose reader asks LastChange instead. An empty function stops the calls.
  virtual bool Follow(std::function<void(bool resync)> changed) {
    (void)changed;
    return false;
  }
};

// Opens (and creates or migrates) the storage a URL names: "sqlite:PATH" or "postgresql://..." (also
// "postgres://..."). Throws StorageError for another URL, StorageUnavailable when it cannot be reached.
std::unique_ptr<Storage> OpenStorage(const std::string& url);

// A new ID for a target or a map: 32 lowercase hexadecimal digits from the system's random source.
std::string NewId();
// Whether text is such an ID; anything else in a path is refused before it reaches the storage.
bool IsValidId(std::string_view id);

// The URL with any password left out, for the log.
std::string RedactedUrl(const std::string& url);

}  // namespace cloud
