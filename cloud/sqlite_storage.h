#pragma once
// The embedded backend: one SQLite file in write-ahead-log mode, created on first opening. Every commit is
// synced before it returns. Other processes (the operator commands) may use the same file meanwhile.

#include <mutex>
#include <string>

#include "cloud/storage.h"

struct sqlite3;

namespace cloud {

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(const std::string& path);
  ~SqliteStorage() override;
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  int SchemaVersion() override;
  void AddTarget(const TargetRecord& target) override;
  std::vector<TargetSummary> ListTargets() override;
  std::optional<TargetSummary> FindTarget(const std::string& id) override;
  std::optional<Bytes> TargetPicture(const std::string& id) override;
  bool RemoveTarget(const std::string& id) override;
  void ForEachTarget(const std::function<void(const TargetRecord&)>& each) override;
  std::optional<TargetRecord> LoadTarget(const std::string& id) override;
  std::int64_t LastChange() override;
  std::vector<TargetChange> ChangesSince(std::int64_t sequence) override;
  void AddMap(const MapRecord& map) override;
  std::vector<MapSummary> ListMaps() override;
  std::optional<MapRecord> LoadMap(const std::string& id) override;
  bool RemoveMap(const std::string& id) override;

 private:
  void Migrate();
  void Execute(const char* sql);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace cloud
