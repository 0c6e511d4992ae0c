// The emulated machine's registry, kept in one SQLite file (registry.db in the prefix). Several
// threads and several processes may use the same file at once: the file runs in WAL mode, every
// call is one transaction, writers take the write lock up front and wait for it up to the busy
// time-out, and so does opening, in every step. A call that changed something returns once the
// change is on the disk.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry_store.h"

struct sqlite3;

namespace kvr {

class SqliteRegistryStore final : public RegistryStore {
 public:
  struct Options {
    // A 64-bit system has the 32-bit view of HKLM\SOFTWARE under SOFTWARE\Wow6432Node.
    bool is64BitOs = true;
    // Without elevation HKEY_LOCAL_MACHINE is read-only, as for a standard user.
    bool elevated = true;
    // How long a call waits for another process's write to end before it fails.
    std::chrono::milliseconds busyTimeout{30000};
  };

  // Nothing is opened yet: the file is created (with the hives and the usual top keys) on the
  // first call, and a call that finds it unusable fails with kErrorRegistryIoFailed or
  // kErrorRegistryCorrupt and is tried afresh by the next one.
  SqliteRegistryStore(std::filesystem::path databaseFile, Options options);
  ~SqliteRegistryStore() override;
  SqliteRegistryStore(const SqliteRegistryStore&) = delete;
  SqliteRegistryStore& operator=(const SqliteRegistryStore&) = delete;

  const std::filesystem::path& databaseFile() const { return file_; }
  // Why the last call that failed inside the database failed; empty when none has.
  std::string lastError() const;

  RegStatus openKey(RegistryHive hive, std::string_view path, RegistryView view,
                    std::uint32_t access, bool create, RegistryKey& key,
                    bool* created = nullptr) override;
  RegStatus deleteKey(RegistryHive hive, std::string_view path, RegistryView view) override;
  RegStatus enumKeys(const RegistryKey& key, std::vector<std::string>& names) override;
  RegStatus enumValues(const RegistryKey& key, std::vector<RegistryValue>& values) override;
  RegStatus queryValue(const RegistryKey& key, std::string_view name,
                       RegistryValue& value) override;
  RegStatus setValue(const RegistryKey& key, std::string_view name, std::uint32_t type,
                     std::span<const std::uint8_t> data) override;
  RegStatus deleteValue(const RegistryKey& key, std::string_view name) override;

 private:
  template <typename Body>
  RegStatus guarded(Body body);
  void open();
  void openOnce();
  void switchToWal();
  void createSchema();
  RegStatus keyPath(RegistryHive hive, std::string_view path, RegistryView view,
                    std::vector<std::string>& parts) const;
  bool writesDenied(RegistryHive hive) const;
  std::int64_t findChild(std::int64_t parent, const std::string& name);
  std::int64_t createChild(std::int64_t parent, const std::string& name);
  bool keyExists(std::int64_t id);

  const std::filesystem::path file_;
  const Options options_;
  mutable std::mutex mutex_;  // one connection, one caller at a time
  sqlite3* db_ = nullptr;
  std::string lastError_;
};

}  // namespace kvr
