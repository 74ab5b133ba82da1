#pragma once
// The shared backend: one PostgreSQL database that several service processes use at once. Changes to the
// targets are announced on a notification channel in the transaction that makes them, and the change log
// is written one transaction at a time, so a follower that reads it in order misses none.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <pqxx/connection>
#include <string>
#include <thread>

#include "cloud/storage.h"

namespace cloud {

class PostgresStorage final : public Storage {
 public:
  explicit PostgresStorage(std::string url);
  ~PostgresStorage() override;
  PostgresStorage(const PostgresStorage&) = delete;
  PostgresStorage& operator=(const PostgresStorage&) = delete;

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
  bool Follow(std::function<void(bool resync)> changed) override;

 private:
  // Runs `work` on the connection (opened again when it was lost); a lost or refused connection is
  // StorageUnavailable.
  template <class Work>
  auto Run(Work&& work);
  void Migrate();
  void Listen();
  void StopListening();

  std::string url_;
  std::mutex mutex_;
  // The connection's own type: the library's base class has no virtual destructor to delete it through.
  std::unique_ptr<pqxx::connection> connection_;

  std::function<void(bool)> changed_;
  std::thread listener_;
  std::atomic<bool> stopping_{false};
  int wake_[2] = {-1, -1};
};

}  // namespace cloud
