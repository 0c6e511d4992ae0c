#include "install/install_mark.h"

#include "platform/debug_trace.h"
#include "platform/registry.h"

namespace kvr {

namespace {

const std::string& keyPath() {
  static const std::string path = "\\" + std::string(kProductUserKey);
  return path;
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

bool ClearInstallFinishedMark(Machine& machine) {
  try {
    TRegistry registry(machine, kKeyAllAccess);
    registry.SetRootKey(RegistryHive::CurrentUser);
    if (!registry.OpenKey(keyPath(), false)) return !ReadInstallFinishedMark(machine);
    const std::string name(kInstallFinishedValue);
    if (registry.ValueExists(name) && !registry.DeleteValue(name)) {
      registry.WriteInteger(name, 0);
    }
  } catch (const std::exception& error) {
    debugTrace(std::string("clearing InstallFinished: ") + error.what());
  }
  return !ReadInstallFinishedMark(machine);
}

}  // namespace kvr
