#include "contract/contract_machine.h"

#include "platform/win32/named_mutex_win32.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_registry_store.h"

namespace kvr::contract {

std::unique_ptr<RegistryStore> openRegistry(const std::filesystem::path&) {
  return std::make_unique<Win32RegistryStore>();
}

std::unique_ptr<Process> startExitingChild(int exitCode) {
  unsigned long errorCode = 0;
  return startWin32Process("cmd.exe /c exit " + std::to_string(exitCode), "", errorCode);
}

std::unique_ptr<NamedMutex> acquireMutex(const std::filesystem::path&, const std::string& name) {
  return acquireWin32NamedMutex(name);
}

}  // namespace kvr::contract
