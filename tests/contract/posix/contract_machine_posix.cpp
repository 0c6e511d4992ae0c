/*
 * Implements the contract hooks for POSIX on top of the POSIX platform types, keeping any on-disk
 * state under the caller's scratch directory: the registry in registry.db, mutexes in a mutex
 * folder and the machine in a machine folder. Children run through sh, and a file held open
 * elsewhere is a read-only descriptor that is closed when the last copy of the returned shared_ptr
 * goes.
 */
#include "contract/contract_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/machine_posix.h"
#include "platform/posix/named_mutex_posix.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/shell_link.h"
#include "platform/posix/sqlite_registry_store.h"
#include "support/temp_dir.h"

namespace kvr::contract {

std::unique_ptr<RegistryStore> openRegistry(const std::filesystem::path& scratch) {
  return std::make_unique<SqliteRegistryStore>(scratch / "registry.db",
                                               SqliteRegistryStore::Options{});
}

std::unique_ptr<Process> startExitingChild(int exitCode) {
  SpawnRequest request;
  request.program = "sh";
  request.searchPath = true;
  // The list repeats "sh" as argv[0]; "-c exit N" makes the shell itself end with code N, so a
  // request for 3 gives a child whose exit code is 3.
  request.arguments = {"sh", "-c", "exit " + std::to_string(exitCode)};
  int errorNumber = 0;
  // errorNumber is handed over and then dropped, so a caller learns of a failed start only from
  // the returned pointer.
  return spawnProcess(request, errorNumber);
}

std::unique_ptr<NamedMutex> acquireMutex(const std::filesystem::path& scratch,
                                         const std::string& name) {
  // The folder is made first so that acquiring works on a fresh scratch directory;
  // create_directories does nothing when it already exists.
  std::filesystem::create_directories(scratch / "mutex");
  return acquirePosixNamedMutex(scratch / "mutex", name);
}

std::unique_ptr<Machine> openTestMachine(const std::filesystem::path& scratch) {
  return PosixMachine::open(scratch / "machine");
}

std::optional<ShellLink> readShellLink(Machine& machine, const std::string& lnkPath) {
  const std::filesystem::path host = machine.hostPath(lnkPath);
  // An empty host path or anything that is not a regular file gives nullopt rather than an attempt
  // to decode it.
  if (host.empty() || !std::filesystem::is_regular_file(host)) return std::nullopt;
  return decodeShellLink(test::readFileBytes(host));
}

std::shared_ptr<void> holdOpenElsewhere(const std::filesystem::path& path) {
  // O_CLOEXEC keeps this descriptor out of any child the test goes on to spawn.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The descriptor lives in a heap int because shared_ptr<void> needs a pointer; the deleter
  // closes it and then frees that int.
  return std::shared_ptr<void>(new int(fd), [](void* p) {
    ::close(*static_cast<int*>(p));
    delete static_cast<int*>(p);
  });
}

}  // namespace kvr::contract
