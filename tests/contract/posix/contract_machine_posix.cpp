#include "contract/contract_machine.h"

#include "platform/posix/sqlite_registry_store.h"

namespace kvr::contract {

std::unique_ptr<RegistryStore> openRegistry(const std::filesystem::path& scratch) {
  return std::make_unique<SqliteRegistryStore>(scratch / "registry.db",
                                               SqliteRegistryStore::Options{});
}

}  // namespace kvr::contract
