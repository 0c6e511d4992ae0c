#include "platform/posix/sqlite_registry_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "base/atomic_file.h"
#include "base/system_text.h"
#include "base/text.h"

namespace kvr {

namespace {

constexpr int kSchemaVersion = 1;

// The order in which the system's registry lists sub-keys: by name, UTF-16 unit by unit in
// upper case.
std::u16string sortKeyOf(const std::string& name) {
  std::u16string units = utf8ToUtf16(name);
  for (char16_t& unit : units) {
    const char32_t upper = unicodeUpper(unit);
    if (upper <= 0xFFFF) unit = static_cast<char16_t>(upper);
  }
  return units;
}

// Keys live in one table as a tree (hives are the roots, ids 1 to 4); values hang off their key.
// "folded" is the upper-cased name that look-ups use, "name" the name as first written.
// AUTOINCREMENT keeps the id of a deleted key from being handed to a new one, so a stale
// RegistryKey finds its key gone instead of finding a stranger.
constexpr const char* kSchemaSql = R"sql(
CREATE TABLE keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL);
CREATE UNIQUE INDEX keys_by_parent ON keys(parent, folded);
CREATE TABLE vals(
  key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  folded TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE(key, folded));
INSERT INTO keys(id, parent, name, folded) VALUES
  (1, NULL, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),
  (2, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
  (3, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),
  (4, NULL, 'HKEY_USERS', 'HKEY_USERS');
PRAGMA user_version = 1;
)sql";

constexpr std::string_view kWow64Node = "Wow6432Node";

constexpr std::uint32_t kWriteRights =
    kKeySetValue | kKeyCreateSubKey | kKeyCreateLink | kDelete | kWriteDac | kWriteOwner;

// A failure inside SQLite; each public call turns it into a registry error code.
class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// What a failure means for the database, in words; the SQLite detail follows in brackets.
std::string failureInWords(const SqlError& error) {
  const char* words = nullptr;
  switch (error.code() & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      words = "it is damaged or not a registry database";
      break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      words = "another program keeps it locked";
      break;
    case SQLITE_READONLY:
      words = "it may only be read";
      break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      words = "access to it is denied";
      break;
    case SQLITE_CANTOPEN:
      words = "it cannot be opened";
      break;
    case SQLITE_FULL:
      words = "the disk is full";
      break;
    case SQLITE_IOERR:
      words = "reading or writing it failed";
      break;
    default:
      return error.what();
  }
  return std::string(words) + " (" + error.what() + ")";
}

bool isBusy(const SqlError& error) {
  const int primary = error.code() & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Runs one step of opening; a failure says which step it was.
template <typename Step>
void openingStep(const char* doing, Step step) {
  try {
    step();
  } catch (const SqlError& e) {
    throw SqlError(e.code(), std::string("while ") + doing + ": " + e.what());
  }
}

[[noreturn]] void fail(sqlite3* db, int rc, std::string_view doing) {
  throw SqlError(rc, std::string(doing) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) fail(db, rc, sql);
}

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) : db_(db) {
    const int rc =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, "prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  Statement& bind(int index, std::string_view text) {
    check(sqlite3_bind_text(stmt_, index, text.empty() ? "" : text.data(),
                            static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bindBlob(int index, std::span<const std::uint8_t> data) {
    // A null pointer would bind NULL; an empty value is a zero-length blob.
    check(data.empty() ? sqlite3_bind_zeroblob(stmt_, index, 0)
                       : sqlite3_bind_blob(stmt_, index, data.data(), static_cast<int>(data.size()),
                                           SQLITE_TRANSIENT));
    return *this;
  }

  // True while there is a row to read.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, rc, "step");
  }

  std::int64_t integer(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) {
    const auto* p = sqlite3_column_text(stmt_, column);
    return p == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(p),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  std::vector<std::uint8_t> blob(int column) {
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    if (size > kMaxValueDataBytes) throw SqlError(SQLITE_CORRUPT, "value data beyond the limit");
    return p == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(p, p + size);
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) fail(db_, rc, "bind");
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Writers take the write lock at BEGIN, so two writers never deadlock upgrading read locks.
class Transaction {
 public:
  Transaction(sqlite3* db, bool write) : db_(db) { exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  ~Transaction() {
    if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit() {
    exec(db_, "COMMIT");
    open_ = false;
  }

 private:
  sqlite3* db_;
  bool open_ = true;
};

std::int64_t hiveId(RegistryHive hive) {
  return static_cast<std::int64_t>(hive) + 1;
}

std::string fold(std::string_view name) {
  return toUpper(name);
}

// Names are UTF-8 without zero characters, within a length in UTF-16 units.
bool validName(std::string_view name, std::size_t maxUnits) {
  if (name.find('\0') != std::string_view::npos) return false;
  if (utf16ToUtf8(utf8ToUtf16(name)) != name) return false;  // malformed UTF-8
  return utf16Length(name) <= maxUnits;
}

// The rights a key is opened with: generic rights mapped onto key rights, MAXIMUM_ALLOWED
// settled. nullopt when a write right is asked for where writing is denied.
std::optional<std::uint32_t> grantedRights(std::uint32_t asked, bool writesDenied) {
  std::uint32_t rights =
      asked & ~(kKeyWow64Res | kMaximumAllowed | kGenericRead | kGenericWrite | kGenericAll);
  if (asked & kGenericRead) rights |= kKeyRead;
  if (asked & kGenericWrite) rights |= kKeyWrite;
  if (asked & kGenericAll) rights |= kKeyAllAccess;
  if (writesDenied && (rights & kWriteRights) != 0) return std::nullopt;
  if (asked & kMaximumAllowed) rights |= writesDenied ? kKeyRead : kKeyAllAccess;
  return rights;
}

RegStatus checkHandle(const RegistryKey& key, std::uint32_t right) {
  if (!key.isOpen()) return kErrorInvalidHandle;
  if ((key.access & right) == 0) return kErrorAccessDenied;
  return kErrorSuccess;
}

void checkSchemaVersion(std::int64_t found) {
  if (found > kSchemaVersion) {
    throw SqlError(SQLITE_ERROR, "it has a newer format (version " + std::to_string(found) +
                                     ") than this program reads");
  }
}

// A database is ours when it is empty (new) or carries our tables; anything else (another
// program's database) is refused and left as it is.
void checkOwnDatabase(sqlite3* db, const std::filesystem::path& file) {
  Statement tables(db,
                   "SELECT count(*), count(CASE WHEN type = 'table' AND name IN ('keys', 'vals') "
                   "THEN 1 END) FROM sqlite_master");
  tables.step();
  const std::int64_t all = tables.integer(0);
  const std::int64_t ours = tables.integer(1);
  if (all != 0 && ours != 2) {
    throw SqlError(SQLITE_NOTADB, file.string() + " holds tables of another kind");
  }
  Statement version(db, "PRAGMA user_version");
  version.step();
  checkSchemaVersion(version.integer(0));
}

}  // namespace

SqliteRegistryStore::SqliteRegistryStore(std::filesystem::path databaseFile, Options options)
    : file_(std::move(databaseFile)), options_(options) {}

SqliteRegistryStore::~SqliteRegistryStore() {
  if (db_ != nullptr) sqlite3_close(db_);
}

std::string SqliteRegistryStore::lastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

template <typename Body>
RegStatus SqliteRegistryStore::guarded(Body body) {
  std::lock_guard lock(mutex_);
  try {
    if (db_ == nullptr) open();
    return body();
  } catch (const SqlError& e) {
    lastError_ = failureInWords(e);
    const int primary = e.code() & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? kErrorRegistryCorrupt
                                                                 : kErrorRegistryIoFailed;
  }
}

void SqliteRegistryStore::open() {
  // Programs that open a file not made yet meet in every step below: making it, switching it
  // to WAL, creating the tables, the first read. SQLite's busy handler waits out most of that,
  // but some steps answer "busy" at once where waiting could deadlock (two connections that
  // both switch the journal mode), so the whole opening is tried again until the busy time-out.
  const auto deadline = std::chrono::steady_clock::now() + options_.busyTimeout;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    try {
      openOnce();
      return;
    } catch (const SqlError& e) {
      if (!isBusy(e)) throw;
      if (std::chrono::steady_clock::now() + pause >= deadline) {
        throw SqlError(e.code(), std::string(e.what()) + ", still after waiting " +
                                     std::to_string(options_.busyTimeout.count()) + " ms");
      }
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

void SqliteRegistryStore::openOnce() {
  std::error_code ignored;  // a folder that cannot be made shows up as the open's failure
  ensureFolder(file_.parent_path(), ignored);
  sqlite3* db = nullptr;
  const int rc =
      sqlite3_open_v2(file_.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw SqlError(rc, "cannot open " + file_.string() + ": " + why);
  }
  db_ = db;
  try {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, static_cast<int>(options_.busyTimeout.count()));
    // Before the journal mode is set, which would change another program's database.
    openingStep("reading it first", [&] { checkOwnDatabase(db_, file_); });
    openingStep("switching it to WAL", [&] { switchToWal(); });
    openingStep("setting its options", [&] {
      // A commit is on the disk when it returns: a power cut takes no value whose write was
      // reported done (NORMAL, the usual choice with WAL, may take the last ones).
      exec(db_, "PRAGMA synchronous=FULL");
      exec(db_, "PRAGMA foreign_keys=ON");
    });
    openingStep("creating the tables", [&] { createSchema(); });
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

void SqliteRegistryStore::switchToWal() {
  Statement mode(db_, "PRAGMA journal_mode=WAL");
  const std::string found = mode.step() ? toUpper(mode.text(0)) : std::string();
  // SQLite answers with the mode it kept when it could not change it.
  if (found != "WAL") throw SqlError(SQLITE_BUSY, "the journal mode stayed " + found);
}

void SqliteRegistryStore::createSchema() {
  {
    // Made already (the usual case): no write lock is needed to know that.
    Statement version(db_, "PRAGMA user_version");
    version.step();
    const std::int64_t found = version.integer(0);
    checkSchemaVersion(found);
    if (found != 0) return;
  }
  Transaction tx(db_, true);
  Statement version(db_, "PRAGMA user_version");
  version.step();
  const std::int64_t found = version.integer(0);
  checkSchemaVersion(found);
  if (found == 0) {
    exec(db_, kSchemaSql);
    // The top keys every Windows has.
    const std::int64_t software = createChild(hiveId(RegistryHive::LocalMachine), "SOFTWARE");
    if (options_.is64BitOs) createChild(software, std::string(kWow64Node));
    createChild(hiveId(RegistryHive::LocalMachine), "SYSTEM");
    createChild(hiveId(RegistryHive::CurrentUser), "Software");
  }
  tx.commit();
}

bool SqliteRegistryStore::writesDenied(RegistryHive hive) const {
  return hive == RegistryHive::LocalMachine && !options_.elevated;
}

// Splits and checks a key path, then applies the 32-bit view: on a 64-bit system,
// HKLM\SOFTWARE\X seen by the 32-bit view is HKLM\SOFTWARE\Wow6432Node\X.
RegStatus SqliteRegistryStore::keyPath(RegistryHive hive, std::string_view path, RegistryView view,
                                       std::vector<std::string>& parts) const {
  parts.clear();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      if (!validName(part, kMaxKeyNameLength)) return kErrorInvalidParameter;
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  if (options_.is64BitOs && view == RegistryView::Bits32 && hive == RegistryHive::LocalMachine &&
      !parts.empty() && fold(parts[0]) == "SOFTWARE" &&
      (parts.size() < 2 || fold(parts[1]) != fold(kWow64Node))) {
    parts.insert(parts.begin() + 1, std::string(kWow64Node));
  }
  return parts.size() > kMaxKeyDepth ? kErrorInvalidParameter : kErrorSuccess;
}

std::int64_t SqliteRegistryStore::findChild(std::int64_t parent, const std::string& name) {
  Statement find(db_, "SELECT id FROM keys WHERE parent = ? AND folded = ?");
  find.bind(1, parent).bind(2, fold(name));
  return find.step() ? find.integer(0) : 0;
}

std::int64_t SqliteRegistryStore::createChild(std::int64_t parent, const std::string& name) {
  Statement insert(db_, "INSERT INTO keys(parent, name, folded) VALUES(?, ?, ?)");
  insert.bind(1, parent).bind(2, name).bind(3, fold(name));
  insert.step();
  return sqlite3_last_insert_rowid(db_);
}

bool SqliteRegistryStore::keyExists(std::int64_t id) {
  Statement find(db_, "SELECT 1 FROM keys WHERE id = ?");
  find.bind(1, id);
  return find.step();
}

RegStatus SqliteRegistryStore::openKey(RegistryHive hive, std::string_view path, RegistryView view,
                                       std::uint32_t access, bool create, RegistryKey& key,
                                       bool* created) {
  if (created != nullptr) *created = false;
  std::vector<std::string> parts;
  if (const RegStatus s = keyPath(hive, path, view, parts); s != kErrorSuccess) return s;
  const std::optional<std::uint32_t> rights = grantedRights(access, writesDenied(hive));
  if (!rights) return kErrorAccessDenied;
  return guarded([&]() -> RegStatus {
    Transaction tx(db_, create);
    std::int64_t id = hiveId(hive);
    bool made = false;
    for (const std::string& part : parts) {
      std::int64_t child = findChild(id, part);
      made = child == 0;
      if (made) {
        if (!create) return kErrorFileNotFound;
        if (writesDenied(hive)) return kErrorAccessDenied;
        child = createChild(id, part);
      }
      id = child;
    }
    tx.commit();
    key = RegistryKey{id, hive, *rights};
    if (created != nullptr) *created = made;
    return kErrorSuccess;
  });
}

RegStatus SqliteRegistryStore::deleteKey(RegistryHive hive, std::string_view path,
                                         RegistryView view) {
  std::vector<std::string> parts;
  if (const RegStatus s = keyPath(hive, path, view, parts); s != kErrorSuccess) return s;
  if (parts.empty() || writesDenied(hive)) return kErrorAccessDenied;  // hives stay
  return guarded([&]() -> RegStatus {
    Transaction tx(db_, true);
    std::int64_t id = hiveId(hive);
    for (const std::string& part : parts) {
      id = findChild(id, part);
      if (id == 0) return kErrorFileNotFound;
    }
    // Sub-keys and values go with it (ON DELETE CASCADE).
    Statement remove(db_, "DELETE FROM keys WHERE id = ?");
    remove.bind(1, id).step();
    tx.commit();
    return kErrorSuccess;
  });
}

RegStatus SqliteRegistryStore::enumKeys(const RegistryKey& key, std::vector<std::string>& names) {
  names.clear();
  if (const RegStatus s = checkHandle(key, kKeyEnumerateSubKeys); s != kErrorSuccess) return s;
  return guarded([&]() -> RegStatus {
    Transaction tx(db_, false);
    if (!keyExists(key.id)) return kErrorKeyDeleted;
    Statement list(db_, "SELECT name FROM keys WHERE parent = ?");
    list.bind(1, key.id);
    std::vector<std::pair<std::u16string, std::string>> sorted;
    while (list.step()) {
      std::string name = list.text(0);
      sorted.emplace_back(sortKeyOf(name), std::move(name));
    }
    tx.commit();
    std::sort(sorted.begin(), sorted.end());
    for (auto& entry : sorted) names.push_back(std::move(entry.second));
    return kErrorSuccess;
  });
}

RegStatus SqliteRegistryStore::enumValues(const RegistryKey& key,
                                          std::vector<RegistryValue>& values) {
  values.clear();
  if (const RegStatus s = checkHandle(key, kKeyQueryValue); s != kErrorSuccess) return s;
  return guarded([&]() -> RegStatus {
    Transaction tx(db_, false);
    if (!keyExists(key.id)) return kErrorKeyDeleted;
    Statement list(db_, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY rowid");
    list.bind(1, key.id);
    while (list.step()) {
      values.push_back(
          RegistryValue{list.text(0), static_cast<std::uint32_t>(list.integer(1)), list.blob(2)});
    }
    tx.commit();
    return kErrorSuccess;
  });
}

RegStatus SqliteRegistryStore::queryValue(const RegistryKey& key, std::string_view name,
                                          RegistryValue& value) {
  if (const RegStatus s = checkHandle(key, kKeyQueryValue); s != kErrorSuccess) return s;
  if (!validName(name, kMaxValueNameLength)) return kErrorInvalidParameter;
  return guarded([&]() -> RegStatus {
    Transaction tx(db_, false);
    if (!keyExists(key.id)) return kErrorKeyDeleted;
    Statement find(db_, "SELECT name, type, data FROM vals WHERE key = ? AND folded = ?");
    find.bind(1, key.id).bind(2, fold(name));
    if (!find.step()) return kErrorFileNotFound;
    value = RegistryValue{find.text(0), static_cast<std::uint32_t>(find.integer(1)), find.blob(2)};
    tx.commit();
    return kErrorSuccess;
  });
}

RegStatus SqliteRegistryStore::setValue(const RegistryKey& key, std::string_view name,
                                        std::uint32_t type, std::span<const std::uint8_t> data) {
  if (const RegStatus s = checkHandle(key, kKeySetValue); s != kErrorSuccess) return s;
  if (writesDenied(key.hive)) return kErrorAccessDenied;
  if (!validName(name, kMaxValueNameLength) || data.size() > kMaxValueDataBytes) {
    return kErrorInvalidParameter;
  }
  return guarded([&]() -> RegStatus {
    Transaction tx(db_, true);
    if (!keyExists(key.id)) return kErrorKeyDeleted;
    // An existing value keeps its name's case and its place in the enumeration.
    Statement upsert(db_,
                     "INSERT INTO vals(key, name, folded, type, data) VALUES(?, ?, ?, ?, ?) "
                     "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, "
                     "data = excluded.data");
    upsert.bind(1, key.id).bind(2, name).bind(3, fold(name)).bind(4, std::int64_t{type});
    upsert.bindBlob(5, data).step();
    tx.commit();
    return kErrorSuccess;
  });
}

RegStatus SqliteRegistryStore::deleteValue(const RegistryKey& key, std::string_view name) {
  if (const RegStatus s = checkHandle(key, kKeySetValue); s != kErrorSuccess) return s;
  if (writesDenied(key.hive)) return kErrorAccessDenied;
  if (!validName(name, kMaxValueNameLength)) return kErrorInvalidParameter;
  return guarded([&]() -> RegStatus {
    Transaction tx(db_, true);
    if (!keyExists(key.id)) return kErrorKeyDeleted;
    Statement remove(db_, "DELETE FROM vals WHERE key = ? AND folded = ?");
    remove.bind(1, key.id).bind(2, fold(name)).step();
    if (sqlite3_changes(db_) == 0) return kErrorFileNotFound;
    tx.commit();
    return kErrorSuccess;
  });
}

}  // namespace kvr
