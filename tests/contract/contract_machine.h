// The machine the contract suite checks: the emulated one on POSIX, the real one on Windows. Each
// system's file under tests/contract/<system>/ opens it; the tests themselves are the same.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/machine.h"
#include "platform/registry_store.h"

namespace kvr::contract {

// The registry of a 64-bit machine with an elevated user. scratch is a fresh folder the store
// may keep its files in.
std::unique_ptr<RegistryStore> openRegistry(const std::filesystem::path& scratch);

// Starts a child of the system's own command interpreter that ends with exitCode; nullptr when
// it cannot be started.
std::unique_ptr<Process> startExitingChild(int exitCode);

// Takes the named mutex of the machine (scratch as above); nullptr when it is held.
std::unique_ptr<NamedMutex> acquireMutex(const std::filesystem::path& scratch,
                                         const std::string& name);

// The machine itself (the emulated one keeps its prefix in scratch, a fresh folder).
std::unique_ptr<Machine> openTestMachine(const std::filesystem::path& scratch);

// The shortcut at lnkPath (a Windows path of machine) as the system reads it back; nullopt when
// it cannot be read.
std::optional<ShellLink> readShellLink(Machine& machine, const std::string& lnkPath);

// Holds path open for reading as another program commonly does (on Windows: sharing reading and
// writing but not deletion) until the returned handle is released; nullptr when it cannot.
std::shared_ptr<void> holdOpenElsewhere(const std::filesystem::path& path);

}  // namespace kvr::contract
