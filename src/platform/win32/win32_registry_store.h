// The registry of the Windows machine the program runs on, behind the store interface: keys are
// opened with the view flags of the 64-bit system, names and errors are the system's own.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/registry_store.h"

namespace kvr {

class Win32RegistryStore final : public RegistryStore {
 public:
  Win32RegistryStore() = default;
  ~Win32RegistryStore() override;
  Win32RegistryStore(const Win32RegistryStore&) = delete;
  Win32RegistryStore& operator=(const Win32RegistryStore&) = delete;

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
  // The system handle behind an open key; nullptr for an unknown one.
  void* handleOf(const RegistryKey& key);

  std::mutex mutex_;
  std::int64_t nextId_ = 1;
  std::map<std::int64_t, void*> handles_;
};

}  // namespace kvr
