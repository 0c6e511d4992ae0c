/*
 * Reads, clears and restores the InstallFinished value under the product's user key. Reads go
 * through the typed registry class. The saved copy and its restore go through the raw registry
 * store, so a value of any type comes back with its type and data unchanged. A caller clears the
 * mark before a setup run, keeping the previous value, and restores it when the run fails.
 */
#include "install/install_mark.h"

#include "platform/debug_trace.h"
#include "platform/registry.h"

namespace kvr {

namespace {

const std::string& keyPath() {
  static const std::string path = "\\" + std::string(kProductUserKey);
  return path;
}

// The product's key under HKEY_CURRENT_USER, through the store: the typed reads of the registry
// class cannot carry a value of any type back unchanged.
RegStatus openProductKey(Machine& machine, std::uint32_t access, bool create, RegistryKey& key) {
  // The view follows the process's own bitness: a 32-bit process opens the 32-bit view, any other
  // the 64-bit one.
  const RegistryView view = machine.processIs32Bit() ? RegistryView::Bits32 : RegistryView::Bits64;
  return machine.registry().openKey(RegistryHive::CurrentUser, kProductUserKey, view, access,
                                    create, key);
}

std::optional<RegistryValue> currentValue(Machine& machine) {
  RegistryKey key;
  if (openProductKey(machine, kKeyQueryValue, false, key) != kErrorSuccess) return std::nullopt;
  RegistryValue value;
  if (machine.registry().queryValue(key, kInstallFinishedValue, value) != kErrorSuccess) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

bool ReadInstallFinishedMark(Machine& machine) {
  try {
    TRegistry registry(machine, kKeyRead);
    registry.SetRootKey(RegistryHive::CurrentUser);
    if (!registry.OpenKeyReadOnly(keyPath())) return false;
    const std::string name(kInstallFinishedValue);
    if (!registry.ValueExists(name)) return false;
    return registry.ReadInteger64(name) == 1;
  } catch (const std::exception& error) {
    debugTrace(std::string("InstallFinished: ") + error.what());
    return false;
  }
}

bool ClearInstallFinishedMark(Machine& machine, std::optional<RegistryValue>* previous) {
  try {
    if (previous) *previous = currentValue(machine);
    TRegistry registry(machine, kKeyAllAccess);
    registry.SetRootKey(RegistryHive::CurrentUser);
    // A key that cannot be opened for writing still counts as cleared when the mark does not read
    // as finished, for example when the key does not exist.
    if (!registry.OpenKey(keyPath(), false)) return !ReadInstallFinishedMark(machine);
    const std::string name(kInstallFinishedValue);
    // Writing 0 is the fallback when deletion fails; either way the result is judged by reading
    // the mark again below, even after an exception.
    if (registry.ValueExists(name) && !registry.DeleteValue(name)) {
      registry.WriteInteger(name, 0);
    }
  } catch (const std::exception& error) {
    debugTrace(std::string("clearing InstallFinished: ") + error.what());
  }
  return !ReadInstallFinishedMark(machine);
}

bool RestoreInstallFinishedMark(Machine& machine, const std::optional<RegistryValue>& previous) {
  if (!previous) return true;
  try {
    RegistryKey key;
    if (openProductKey(machine, kKeyWrite, true, key) != kErrorSuccess) return false;
    return machine.registry().setValue(key, kInstallFinishedValue, previous->type,
                                       previous->data) == kErrorSuccess;
  } catch (const std::exception& error) {
    debugTrace(std::string("restoring InstallFinished: ") + error.what());
    return false;
  }
}

}  // namespace kvr
