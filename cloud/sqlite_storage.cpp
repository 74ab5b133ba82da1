#include "cloud/sqlite_storage.h"

#include <sqlite3.h>

#include <array>
#include <utility>

namespace cloud {

namespace {

// Each step moves the schema one version on; a database is brought to the last at opening, in one
// transaction a step.
constexpr std::array kMigrations = {
    R"(CREATE TABLE targets(
         id TEXT PRIMARY KEY,
         name TEXT NOT NULL,
         width REAL NOT NULL,
         meta TEXT NOT NULL,
         picture_width INTEGER NOT NULL,
         picture_height INTEGER NOT NULL,
         created INTEGER NOT NULL,
         picture BLOB NOT NULL,
         features BLOB NOT NULL);
       CREATE TABLE target_changes(
         sequence INTEGER PRIMARY KEY AUTOINCREMENT,
         added INTEGER NOT NULL,
         id TEXT NOT NULL);
       CREATE TABLE maps(
         id TEXT PRIMARY KEY,
         name TEXT NOT NULL,
         created INTEGER NOT NULL,
         payload BLOB NOT NULL,
         preview BLOB NOT NULL);)",
    R"(ALTER TABLE targets ADD COLUMN rating INTEGER NOT NULL DEFAULT -1;
       ALTER TABLE targets ADD COLUMN reasons TEXT NOT NULL DEFAULT '[]';)",
};

// A database error: busy or locked is a passing state (503), anything else too, except a file that is
// not a database.
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
  const int code = db ? sqlite3_errcode(db) : SQLITE_ERROR;
  const std::string message = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
  if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) throw StorageError(message);
  throw StorageUnavailable(message);
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) Fail(db, "preparing a statement");
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, const std::string& text) {
    Check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int index, const Bytes& bytes) {
    // An empty blob is still a blob, never NULL.
    static const std::uint8_t kNothing = 0;
    Check(sqlite3_bind_blob(statement_, index, bytes.empty() ? &kNothing : bytes.data(),
                            static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& Bind(int index, double value) {
    Check(sqlite3_bind_double(statement_, index, value));
    return *this;
  }
  Statement& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    Fail(db_, "running a statement");
  }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  Bytes Blob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? Bytes(data, data + size) : Bytes();
  }
  double Double(int column) const { return sqlite3_column_double(statement_, column); }
  std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  void Check(int result) {
    if (result != SQLITE_OK) Fail(db_, "binding a value");
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) { Run("BEGIN IMMEDIATE"); }
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit() {
    Run("COMMIT");
    done_ = true;
  }

 private:
  void Run(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_, sql);
  }
  sqlite3* db_;
  bool done_ = false;
};

TargetSummary ReadSummary(const Statement& row) {
  TargetSummary summary;
  summary.id = row.Text(0);
  summary.name = row.Text(1);
  summary.width = row.Double(2);
  summary.meta = row.Text(3);
  summary.pictureWidth = static_cast<int>(row.Int(4));
  summary.pictureHeight = static_cast<int>(row.Int(5));
  summary.created = row.Int(6);
  summary.rating = static_cast<int>(row.Int(7));
  summary.reasons = row.Text(8);
  return summary;
}

constexpr const char* kSummaryColumns =
    "id, name, width, meta, picture_width, picture_height, created, rating, reasons";

std::string Select(const char* rest) {
  return std::string("SELECT ") + kSummaryColumns + rest;
}

void RecordChange(sqlite3* db, bool added, const std::string& id) {
  Statement(db, "INSERT INTO target_changes(added, id) VALUES (?, ?)")
      .Bind(1, std::int64_t{added ? 1 : 0})
      .Bind(2, id)
      .Step();
}

MapSummary ReadMapSummary(const Statement& row) {
  MapSummary summary;
  summary.id = row.Text(0);
  summary.name = row.Text(1);
  summary.created = row.Int(2);
  summary.payloadBytes = row.Int(3);
  summary.hasPreview = row.Int(4) > 0;
  return summary;
}

}  // namespace

SqliteStorage::SqliteStorage(const std::string& path) {
  if (path.empty()) throw StorageError("the SQLite URL names no file (sqlite:PATH)");
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string message =
        "cannot open the SQLite database " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError(message);
  }
  try {
    // Another process (an operator command) may hold the write lock for a moment.
    sqlite3_busy_timeout(db_, 5000);
    Execute("PRAGMA journal_mode=WAL");
    // A commit is on the disk, not only in the log's pages, when it returns.
    Execute("PRAGMA synchronous=FULL");
    Execute("PRAGMA foreign_keys=ON");
    Migrate();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteStorage::~SqliteStorage() {
  sqlite3_close(db_);
}

void SqliteStorage::Execute(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_, sql);
}

void SqliteStorage::Migrate() {
  std::lock_guard lock(mutex_);
  Execute("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
  for (std::size_t step = 0; step < kMigrations.size(); ++step) {
    Transaction transaction(db_);
    Statement current(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
    current.Step();
    const std::int64_t version = current.Int(0);
    if (version > static_cast<std::int64_t>(kMigrations.size())) {
      throw StorageError("the database's schema version " + std::to_string(version) +
                         " is newer than this program knows (" + std::to_string(kMigrations.size()) + ")");
    }
    if (version > static_cast<std::int64_t>(step)) continue;
    Execute(kMigrations[step]);
    Statement(db_, "INSERT INTO schema_version(version) VALUES (?)")
        .Bind(1, static_cast<std::int64_t>(step + 1))
        .Step();
    transaction.Commit();
  }
}

int SqliteStorage::SchemaVersion() {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT COALESCE(MAX(version), 0) FROM schema_version");
  statement.Step();
  return static_cast<int>(statement.Int(0));
}

void SqliteStorage::AddTarget(const TargetRecord& target) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  const TargetSummary& s = target.summary;
  Statement(db_,
            "INSERT INTO targets(id, name, width, meta, picture_width, picture_height, created, picture, "
            "features, rating, reasons) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
      .Bind(1, s.id)
      .Bind(2, s.name)
      .Bind(3, s.width)
      .Bind(4, s.meta)
      .Bind(5, std::int64_t{s.pictureWidth})
      .Bind(6, std::int64_t{s.pictureHeight})
      .Bind(7, s.created)
      .Bind(8, target.picture)
      .Bind(9, target.features)
      .Bind(10, std::int64_t{s.rating})
      .Bind(11, s.reasons)
      .Step();
  RecordChange(db_, true, s.id);
  transaction.Commit();
}

std::vector<TargetSummary> SqliteStorage::ListTargets() {
  std::lock_guard lock(mutex_);
  Statement statement(db_, Select(" FROM targets ORDER BY created, rowid").c_str());
  std::vector<TargetSummary> targets;
  while (statement.Step()) targets.push_back(ReadSummary(statement));
  return targets;
}

std::optional<TargetSummary> SqliteStorage::FindTarget(const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement statement(db_, Select(" FROM targets WHERE id = ?").c_str());
  statement.Bind(1, id);
  if (!statement.Step()) return std::nullopt;
  return ReadSummary(statement);
}

std::optional<Bytes> SqliteStorage::TargetPicture(const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT picture FROM targets WHERE id = ?");
  statement.Bind(1, id);
  if (!statement.Step()) return std::nullopt;
  return statement.Blob(0);
}

bool SqliteStorage::RemoveTarget(const std::string& id) {
  std::lock_guard lock(mutex_);
  Transaction transaction(db_);
  Statement(db_, "DELETE FROM targets WHERE id = ?").Bind(1, id).Step();
  if (sqlite3_changes(db_) == 0) return false;
  RecordChange(db_, false, id);
  transaction.Commit();
  return true;
}

void SqliteStorage::ForEachTarget(const std::function<void(const TargetRecord&)>& each) {
  std::lock_guard lock(mutex_);
  Statement statement(db_, Select(", features, picture FROM targets ORDER BY rowid").c_str());
  while (statement.Step()) {
    TargetRecord record;
    record.summary = ReadSummary(statement);
    record.features = statement.Blob(9);
    record.picture = statement.Blob(10);
    each(record);
  }
}

std::optional<TargetRecord> SqliteStorage::LoadTarget(const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement statement(db_, Select(", features, picture FROM targets WHERE id = ?").c_str());
  statement.Bind(1, id);
  if (!statement.Step()) return std::nullopt;
  TargetRecord record;
  record.summary = ReadSummary(statement);
  record.features = statement.Blob(9);
  record.picture = statement.Blob(10);
  return record;
}

std::int64_t SqliteStorage::LastChange() {
  std::lock_guard lock(mutex_);
  Statement statement(db_, "SELECT COALESCE(MAX(sequence), 0) FROM target_changes");
  statement.Step();
  return statement.Int(0);
}

std::vector<TargetChange> SqliteStorage::ChangesSince(std::int64_t sequence) {
  std::lock_guard lock(mutex_);
  Statement statement(db_,
                      "SELECT sequence, added, id FROM target_changes WHERE sequence > ? ORDER BY sequence");
  statement.Bind(1, sequence);
  std::vector<TargetChange> changes;
  while (statement.Step()) changes.push_back({statement.Int(0), statement.Int(1) != 0, statement.Text(2)});
  return changes;
}

void SqliteStorage::AddMap(const MapRecord& map) {
  std::lock_guard lock(mutex_);
  Statement(db_, "INSERT INTO maps(id, name, created, payload, preview) VALUES (?, ?, ?, ?, ?)")
      .Bind(1, map.summary.id)
      .Bind(2, map.summary.name)
      .Bind(3, map.summary.created)
      .Bind(4, map.payload)
      .Bind(5, map.preview)
      .Step();
}

std::vector<MapSummary> SqliteStorage::ListMaps() {
  std::lock_guard lock(mutex_);
  Statement statement(
      db_, "SELECT id, name, created, length(payload), length(preview) FROM maps ORDER BY created, rowid");
  std::vector<MapSummary> maps;
  while (statement.Step()) maps.push_back(ReadMapSummary(statement));
  return maps;
}

std::optional<MapRecord> SqliteStorage::LoadMap(const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement statement(
      db_,
      "SELECT id, name, created, length(payload), length(preview), payload, preview FROM maps WHERE id = ?");
  statement.Bind(1, id);
  if (!statement.Step()) return std::nullopt;
  MapRecord map;
  map.summary = ReadMapSummary(statement);
  map.payload = statement.Blob(5);
  map.preview = statement.Blob(6);
  return map;
}

bool SqliteStorage::RemoveMap(const std::string& id) {
  std::lock_guard lock(mutex_);
  Statement(db_, "DELETE FROM maps WHERE id = ?").Bind(1, id).Step();
  return sqlite3_changes(db_) > 0;
}

}  // namespace cloud
