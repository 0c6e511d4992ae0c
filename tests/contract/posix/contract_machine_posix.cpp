#include "contract/contract_machine.h"

#include "platform/posix/named_mutex_posix.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/sqlite_registry_store.h"

namespace kvr::contract {

std::unique_ptr<RegistryStore> openRegistry(const std::filesystem::path& scratch) {
  return std::make_unique<SqliteRegistryStore>(scratch / "registry.db",
                                               SqliteRegistryStore::Options{});
}

std::unique_ptr<Process> startExitingChild(int exitCode) {
  SpawnRequest request;
  request.program = "sh";
  request.searchPath = true;
  request.arguments = {"sh", "-c", "exit " + std::to_string(exitCode)};
  int errorNumber = 0;
  return spawnProcess(request, errorNumber);
}

std::unique_ptr<NamedMutex> acquireMutex(const std::filesystem::path& scratch,
                                         const std::string& name) {
  std::filesystem::create_directories(scratch / "mutex");
  return acquirePosixNamedMutex(scratch / "mutex", name);
}

}  // namespace kvr::contract
