/*
 * Keeps targets, maps and a log of target changes in PostgreSQL. The storage methods pass their
 * SQL to Run, which holds the mutex, opens the shared connection when needed, and wraps the work
 * in one transaction. Adding or removing a target also writes a log row and sends a notification
 * in that same transaction. Follow starts a thread that listens for those notifications on a
 * connection of its own and calls the follower back; a pipe wakes the thread when it has to stop.
 * The constructor migrates the schema, so the other methods can rely on the current tables.
 */
#include "cloud/postgres_storage.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <pqxx/pqxx>
#include <utility>

namespace cloud {

namespace {

constexpr const char* kChannel = "armod_targets";
// Taken while migrating, so two processes starting together do not both create the tables.
constexpr long kMigrationLock = 7307001;

// Entry n takes a database from version n to n + 1, so new steps go at the end. An edit to an
// entry already applied never reaches the databases that have it. The second step gives rows that
// existed before it a rating of -1 and an empty list of reasons.
constexpr std::array kMigrations = {
    R"(CREATE TABLE targets(
         position BIGSERIAL UNIQUE,
         id TEXT PRIMARY KEY,
         name TEXT NOT NULL,
         width DOUBLE PRECISION NOT NULL,
         meta TEXT NOT NULL,
         picture_width INTEGER NOT NULL,
         picture_height INTEGER NOT NULL,
         created BIGINT NOT NULL,
         picture BYTEA NOT NULL,
         features BYTEA NOT NULL);
       CREATE TABLE target_changes(
         sequence BIGSERIAL PRIMARY KEY,
         added BOOLEAN NOT NULL,
         id TEXT NOT NULL);
       CREATE TABLE maps(
         position BIGSERIAL UNIQUE,
         id TEXT PRIMARY KEY,
         name TEXT NOT NULL,
         created BIGINT NOT NULL,
         payload BYTEA NOT NULL,
         preview BYTEA NOT NULL);)",
    R"(ALTER TABLE targets ADD COLUMN rating INTEGER NOT NULL DEFAULT -1;
       ALTER TABLE targets ADD COLUMN reasons TEXT NOT NULL DEFAULT '[]';)",
};

// ReadSummary reads these nine columns by index, 0 to 8, so both must change together. Queries
// that append columns find them from index 9 on, and those indexes shift as well if a column is
// added here.
constexpr const char* kSummaryColumns =
    "id, name, width, meta, picture_width, picture_height, created, rating, reasons";

std::string Select(const char* rest) {
  return std::string("SELECT ") + kSummaryColumns + rest;
}

TargetSummary ReadSummary(const pqxx::row& row) {
  TargetSummary summary;
  summary.id = row[0].as<std::string>();
  summary.name = row[1].as<std::string>();
  summary.width = row[2].as<double>();
  summary.meta = row[3].as<std::string>();
  summary.pictureWidth = row[4].as<int>();
  summary.pictureHeight = row[5].as<int>();
  summary.created = row[6].as<std::int64_t>();
  summary.rating = row[7].as<int>();
  summary.reasons = row[8].as<std::string>();
  return summary;
}

MapSummary ReadMapSummary(const pqxx::row& row) {
  MapSummary summary;
  summary.id = row[0].as<std::string>();
  summary.name = row[1].as<std::string>();
  summary.created = row[2].as<std::int64_t>();
  summary.payloadBytes = row[3].as<std::int64_t>();
  // The queries select length(preview), not the preview itself, so maps can be listed without
  // fetching their contents; a length of 0 means there is no preview.
  summary.hasPreview = row[4].as<std::int64_t>() > 0;
  return summary;
}

Bytes ReadBytes(const pqxx::field& field) {
  const pqxx::binarystring bytes(field);
  return Bytes(bytes.data(), bytes.data() + bytes.size());
}

// The wrapper makes the parameter binary, so zero bytes and bytes that are not valid text reach
// the BYTEA column unchanged.
pqxx::binarystring Blob(const Bytes& bytes) {
  return pqxx::binarystring(bytes.data(), bytes.size());
}

// Adds a change to the log and announces it, one writer at a time, so the log's order is the order the
// changes were committed in.
void RecordChange(pqxx::work& work, bool added, const std::string& id) {
  // The lock comes before the INSERT that draws the sequence number and lasts until the
  // transaction ends. Otherwise number 8 could be committed before number 7, and a follower that
  // had already read up to 8 would never ask for 7. Plain reads are not blocked by this lock mode.
  work.exec("LOCK TABLE target_changes IN EXCLUSIVE MODE");
  const pqxx::result row =
      work.exec_params("INSERT INTO target_changes(added, id) VALUES ($1, $2) RETURNING sequence", added, id);
  // PostgreSQL delivers the notification only once the transaction commits, so a listener that
  // reacts to it finds the log row in place, and a rollback announces nothing.
  work.exec_params("SELECT pg_notify($1, $2)", std::string(kChannel), row[0][0].as<std::string>());
}

class Receiver final : public pqxx::notification_receiver {
 public:
  Receiver(pqxx::connection_base& connection, std::function<void()> changed)
      : pqxx::notification_receiver(connection, kChannel), changed_(std::move(changed)) {}
  // The payload and the sender are ignored: the follower learns that something changed and can
  // read the log for what it was.
  void operator()(const std::string&, int) override { changed_(); }

 private:
  std::function<void()> changed_;
};

}  // namespace

PostgresStorage::PostgresStorage(std::string url) : url_(std::move(url)) {
  Migrate();
}

PostgresStorage::~PostgresStorage() {
  StopListening();
}

// Stops the thread and leaves the object ready for another Follow; without a running thread it
// only tidies up. It must not be reached from the follower's callback, as the thread would then be
// joining itself.
void PostgresStorage::StopListening() {
  if (listener_.joinable()) {
    // The flag is set before the byte is written, so the thread woken by the byte already sees it.
    stopping_ = true;
    const char byte = 0;
    if (::write(wake_[1], &byte, 1) < 0) {
      // The listener still sees the flag at its next wake-up.
    }
    // The pipe is closed only after the join, because the thread polls its read end until it
    // returns.
    listener_.join();
  }
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  stopping_ = false;
}

// Runs `work` in a transaction and returns its result after the commit. If `work` throws, the
// transaction is destroyed uncommitted and so rolled back. Database failures become
// StorageUnavailable, while exceptions outside pqxx::failure, such as the StorageError of Migrate,
// pass through. Nothing is retried here; dropping a broken connection lets the next call open a
// new one.
template <class Work>
auto PostgresStorage::Run(Work&& work) {
  std::lock_guard lock(mutex_);
  try {
    if (!connection_ || !connection_->is_open()) connection_ = std::make_unique<pqxx::connection>(url_);
    pqxx::work transaction(*connection_);
    // A void result cannot be held in a variable across the commit, hence the two branches.
    if constexpr (std::is_void_v<decltype(work(transaction))>) {
      work(transaction);
      transaction.commit();
    } else {
      auto result = work(transaction);
      transaction.commit();
      return result;
    }
  } catch (const pqxx::broken_connection& e) {
    connection_.reset();
    throw StorageUnavailable(std::string("the database cannot be reached: ") + e.what());
  } catch (const pqxx::in_doubt_error& e) {
    // The commit may have taken effect all the same. Repeating AddTarget with the same id would
    // then fail on the primary key.
    connection_.reset();
    throw StorageUnavailable(std::string("the database lost a commit's answer: ") + e.what());
  } catch (const pqxx::sql_error& e) {
    // A connection the server closed under us shows here too; a fresh one is opened next time.
    if (connection_ && !connection_->is_open()) connection_.reset();
    throw StorageUnavailable(std::string("the database refused the work: ") + e.what());
  } catch (const pqxx::failure& e) {
    connection_.reset();
    throw StorageUnavailable(std::string("the database failed: ") + e.what());
  }
}

void PostgresStorage::Migrate() {
  Run([](pqxx::work& work) {
    // Waits for another process that is migrating, and is released when this transaction ends. The
    // version is read after it, so the second process sees the first one's steps as done. All
    // steps share the transaction, so a failing one leaves the schema as it was.
    work.exec_params("SELECT pg_advisory_xact_lock($1)", kMigrationLock);
    work.exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
    const int version = work.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version")[0][0].as<int>();
    if (version > static_cast<int>(kMigrations.size())) {
      throw StorageError("the database's schema version " + std::to_string(version) +
                         " is newer than this program knows (" + std::to_string(kMigrations.size()) + ")");
    }
    // A new database has version 0 and runs both steps; one at version 1 runs only the second and
    // records 2.
    for (int step = version; step < static_cast<int>(kMigrations.size()); ++step) {
      work.exec(kMigrations[static_cast<std::size_t>(step)]);
      work.exec_params("INSERT INTO schema_version(version) VALUES ($1)", step + 1);
    }
  });
}

int PostgresStorage::SchemaVersion() {
  return Run([](pqxx::work& work) {
    return work.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version")[0][0].as<int>();
  });
}

void PostgresStorage::AddTarget(const TargetRecord& target) {
  Run([&](pqxx::work& work) {
    const TargetSummary& s = target.summary;
    work.exec_params(
        "INSERT INTO targets(id, name, width, meta, picture_width, picture_height, created, picture, "
        "features, rating, reasons) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
        s.id, s.name, s.width, s.meta, s.pictureWidth, s.pictureHeight, s.created, Blob(target.picture),
        Blob(target.features), s.rating, s.reasons);
    // Logged in the same transaction as the row, so neither can exist without the other.
    RecordChange(work, true, s.id);
  });
}

std::vector<TargetSummary> PostgresStorage::ListTargets() {
  return Run([](pqxx::work& work) {
    std::vector<TargetSummary> targets;
    for (const pqxx::row& row : work.exec(Select(" FROM targets ORDER BY position"))) {
      targets.push_back(ReadSummary(row));
    }
    return targets;
  });
}

std::optional<TargetSummary> PostgresStorage::FindTarget(const std::string& id) {
  return Run([&](pqxx::work& work) -> std::optional<TargetSummary> {
    const pqxx::result rows = work.exec_params(Select(" FROM targets WHERE id = $1"), id);
    if (rows.empty()) return std::nullopt;
    return ReadSummary(rows[0]);
  });
}

std::optional<Bytes> PostgresStorage::TargetPicture(const std::string& id) {
  return Run([&](pqxx::work& work) -> std::optional<Bytes> {
    const pqxx::result rows = work.exec_params("SELECT picture FROM targets WHERE id = $1", id);
    if (rows.empty()) return std::nullopt;
    return ReadBytes(rows[0][0]);
  });
}

bool PostgresStorage::RemoveTarget(const std::string& id) {
  return Run([&](pqxx::work& work) {
    const pqxx::result rows = work.exec_params("DELETE FROM targets WHERE id = $1 RETURNING id", id);
    // RETURNING gives a row only if something was deleted, so an unknown id returns false and
    // leaves no entry in the log.
    if (rows.empty()) return false;
    RecordChange(work, false, id);
    return true;
  });
}

void PostgresStorage::ForEachTarget(const std::function<void(const TargetRecord&)>& each) {
  // In batches, so a large library is never held whole twice.
  constexpr int kBatch = 256;
  std::int64_t after = 0;
  for (;;) {
    // Each batch is a transaction of its own, and `each` is called after Run has returned, with
    // neither the mutex nor a transaction held. The walk is therefore not one snapshot: a target
    // removed before its batch is read is not reported.
    const pqxx::result rows = Run([&](pqxx::work& work) {
      return work.exec_params(
          Select(", features, picture, position FROM targets WHERE position > $1 ORDER BY position LIMIT $2"),
          after, kBatch);
    });
    for (const pqxx::row& row : rows) {
      TargetRecord record;
      record.summary = ReadSummary(row);
      record.features = ReadBytes(row[9]);
      record.picture = ReadBytes(row[10]);
      // The next batch starts behind the last position read, so removals in between do not shift
      // it as an OFFSET would.
      after = row[11].as<std::int64_t>();
      each(record);
    }
    // A short batch is the last one. 600 targets come as 256, 256 and 88; 512 need a third query,
    // which comes back empty.
    if (rows.size() < static_cast<std::size_t>(kBatch)) return;
  }
}

std::optional<TargetRecord> PostgresStorage::LoadTarget(const std::string& id) {
  return Run([&](pqxx::work& work) -> std::optional<TargetRecord> {
    const pqxx::result rows = work.exec_params(Select(", features, picture FROM targets WHERE id = $1"), id);
    if (rows.empty()) return std::nullopt;
    TargetRecord record;
    record.summary = ReadSummary(rows[0]);
    record.features = ReadBytes(rows[0][9]);
    record.picture = ReadBytes(rows[0][10]);
    return record;
  });
}

std::int64_t PostgresStorage::LastChange() {
  return Run([](pqxx::work& work) {
    // An empty log gives 0, below the first sequence number of 1, so ChangesSince(0) returns the
    // whole log.
    return work.exec("SELECT COALESCE(MAX(sequence), 0) FROM target_changes")[0][0].as<std::int64_t>();
  });
}

std::vector<TargetChange> PostgresStorage::ChangesSince(std::int64_t sequence) {
  return Run([&](pqxx::work& work) {
    std::vector<TargetChange> changes;
    for (const pqxx::row& row : work.exec_params(
             "SELECT sequence, added, id FROM target_changes WHERE sequence > $1 ORDER BY sequence",
             sequence)) {
      changes.push_back({row[0].as<std::int64_t>(), row[1].as<bool>(), row[2].as<std::string>()});
    }
    return changes;
  });
}

// Maps are not written to the change log, so followers hear nothing of them being added or
// removed.
void PostgresStorage::AddMap(const MapRecord& map) {
  Run([&](pqxx::work& work) {
    work.exec_params("INSERT INTO maps(id, name, created, payload, preview) VALUES ($1, $2, $3, $4, $5)",
                     map.summary.id, map.summary.name, map.summary.created, Blob(map.payload),
                     Blob(map.preview));
  });
}

std::vector<MapSummary> PostgresStorage::ListMaps() {
  return Run([](pqxx::work& work) {
    std::vector<MapSummary> maps;
    for (const pqxx::row& row : work.exec(
             "SELECT id, name, created, length(payload), length(preview) FROM maps ORDER BY position")) {
      maps.push_back(ReadMapSummary(row));
    }
    return maps;
  });
}

std::optional<MapRecord> PostgresStorage::LoadMap(const std::string& id) {
  return Run([&](pqxx::work& work) -> std::optional<MapRecord> {
    const pqxx::result rows = work.exec_params(
        "SELECT id, name, created, length(payload), length(preview), payload, preview FROM maps WHERE id = "
        "$1",
        id);
    if (rows.empty()) return std::nullopt;
    MapRecord map;
    map.summary = ReadMapSummary(rows[0]);
    map.payload = ReadBytes(rows[0][5]);
    map.preview = ReadBytes(rows[0][6]);
    return map;
  });
}

bool PostgresStorage::RemoveMap(const std::string& id) {
  return Run([&](pqxx::work& work) {
    return !work.exec_params("DELETE FROM maps WHERE id = $1 RETURNING id", id).empty();
  });
}

bool PostgresStorage::Follow(std::function<void(bool resync)> changed) {
  // The old thread has to be gone before changed_ and the pipe are replaced, since it uses both
  // without a lock. An empty function thus simply ends the following.
  StopListening();
  if (!changed) return true;
  if (::pipe(wake_) != 0) return false;
  changed_ = std::move(changed);
  listener_ = std::thread([this] { Listen(); });
  return true;
}

void PostgresStorage::Listen() {
  // A wait that the destructor ends at once; false once stopping.
  const auto wait = [this](int socket, int milliseconds) {
    // Polls the pipe along with the socket, or the pipe alone when `socket` is -1, which makes the
    // wait a pause that can be cut short. A timeout of -1 waits without limit.
    std::array<pollfd, 2> fds{{{wake_[0], POLLIN, 0}, {socket, POLLIN, 0}}};
    ::poll(fds.data(), socket >= 0 ? 2 : 1, milliseconds);
    return !stopping_;
  };
  bool connectedBefore = false;
  while (!stopping_) {
    try {
      // With a connection of its own the thread does not hold the mutex while it waits or calls
      // back, so other storage calls go on meanwhile.
      pqxx::connection connection(url_);
      // Constructing the receiver starts the LISTEN, ahead of the resync below, so a change
      // committed while the follower reads everything again is still announced. Declared after the
      // connection, it is also destroyed before it.
      Receiver receiver(connection, [this] { changed_(false); });
      // Notices sent while there was no connection are gone: the follower reads everything again.
      if (connectedBefore) changed_(true);
      connectedBefore = true;
      while (wait(connection.sock(), -1)) connection.get_notifs();
    } catch (const std::exception&) {
      // The database went away; try again shortly, or stop.
      if (!wait(-1, 250)) return;
      // A failed first attempt counts too: changes may have been made while the database was out
      // of reach, so the next successful connection asks for a resync.
      connectedBefore = true;
    }
  }
}

}  // namespace cloud
