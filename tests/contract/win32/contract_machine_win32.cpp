/*
 * Maps the contract hooks straight onto the Win32 platform types and ignores the scratch directory
 * everywhere, so the registry and mutexes are the machine's own and the test machine is the
 * running system.
 */
#include "contract/contract_machine.h"

#include <windows.h>

#include "platform/win32/machine_win32.h"
#include "platform/win32/named_mutex_win32.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_registry_store.h"
#include "platform/win32/win32_shell_link.h"

namespace kvr::contract {

std::unique_ptr<RegistryStore> openRegistry(const std::filesystem::path&) {
  return std::make_unique<Win32RegistryStore>();
}

std::unique_ptr<Process> startExitingChild(int exitCode) {
  unsigned long errorCode = 0;
  // cmd /c exit N ends the child with code N.
  return startWin32Process("cmd.exe /c exit " + std::to_string(exitCode), "", errorCode);
}

std::unique_ptr<NamedMutex> acquireMutex(const std::filesystem::path&, const std::string& name) {
  return acquireWin32NamedMutex(name);
}

std::unique_ptr<Machine> openTestMachine(const std::filesystem::path&) {
  return std::make_unique<Win32Machine>();
}

std::optional<ShellLink> readShellLink(Machine&, const std::string& lnkPath) {
  return readWin32ShellLink(lnkPath);
}

std::shared_ptr<void> holdOpenElsewhere(const std::filesystem::path& path) {
  // Sharing read and write lets the test still read and write the file while this handle is open.
  // Delete is not shared, so deleting or renaming the file fails until the handle closes.
  HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // The raw HANDLE is the shared pointer's value, and CloseHandle runs when the last copy goes.
  return std::shared_ptr<void>(handle, [](void* h) { ::CloseHandle(h); });
}

}  // namespace kvr::contract
