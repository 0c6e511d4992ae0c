// kvr-crash-workload MODE FOLDER: the writes whose durability the crash checker proves, run
// under the recorder. After each step that returned success it marks the record:
//   writers   every writer that replaces a file whole, several versions each; the mark is
//             "file NAME" (NAME below FOLDER) once the version is written
//   registry  one registry transaction after another; the mark is "reg N" once N has committed
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/safe_ini_file.h"
#include "crash_workload.h"
#include "install/user_config.h"
#include "net/engine/download_state_file.h"
#include "net/engine/part_layout.h"
#include "net/hosts/bak_list_document.h"
#include "platform/machine.h"
#include "platform/posix/sqlite_registry_store.h"

namespace {

using namespace kvr;
using namespace kvr::crash;

constexpr int kVersions = 5;

void mark(const std::string& text) {
  using MarkFunction = void (*)(const char*);
  static const auto function =
      reinterpret_cast<MarkFunction>(dlsym(RTLD_DEFAULT, "kvr_crash_mark"));
  if (function != nullptr) function(text.c_str());
}

std::string nameBelow(const std::filesystem::path& folder, const std::filesystem::path& file) {
  return file.lexically_relative(folder).string();
}

// Version v of a file's content: its length changes with v, so a mix of two is never whole.
std::string content(int v, const std::string& tag) {
  std::string text;
  for (int line = 0; line < 40 + 37 * v; ++line) {
    text += tag + " version " + std::to_string(v) + " line " + std::to_string(line) + "\n";
  }
  return text;
}

bool writers(const std::filesystem::path& folder) {
  std::unique_ptr<Machine> machine = openMachine(folder / "machine");
  const std::string mainIni = userConfigFile(*machine, false);
  const std::filesystem::path mainIniFile = machine->hostPath(mainIni);
  const std::filesystem::path atomic = folder / "atomic.bin";
  const std::filesystem::path safeIni = folder / "settings" / "safe.ini";
  const std::filesystem::path plainIni = folder / "settings" / "plain.ini";
  const std::filesystem::path cache =
      folder / "ProgramData" / "Kelvra" / "BkListData" / "0a1b2c3d.dat";
  const std::filesystem::path stateFile = folder / "download" / "KVR_Setup.exe.dat";
  std::error_code error;
  if (!ensureFolder(stateFile.parent_path(), error)) return false;

  for (int v = 1; v <= kVersions; ++v) {
    if (!writeFileAtomically(atomic, content(v, "atomic"), error)) return false;
    mark("file " + nameBelow(folder, atomic));

    {
      TSafeIniFile ini(safeIni);
      for (int line = 0; line < 20 * v; ++line) {
        ini.WriteString("Section" + std::to_string(line % 3), "Key" + std::to_string(line),
                        content(v, "safe").substr(0, 60));
      }
      if (!ini.UpdateFile()) return false;
    }
    mark("file " + nameBelow(folder, safeIni));

    {
      TIniFile ini(plainIni);
      if (!ini.WriteString("Main", "Value" + std::to_string(v), content(v, "plain").substr(0, 200)))
        return false;
    }
    mark("file " + nameBelow(folder, plainIni));

    if (!SaveUserConfig(*machine, mainIni, "C:\\Program Files\\Kelvra" + std::to_string(v) + "\\",
                        InstallOptions{v % 2 == 0, v % 3 == 0})) {
      return false;
    }
    mark("file " + nameBelow(folder, mainIniFile));

    // The backup-host cache is written as BackupHostLists writes it: its folder made, then the
    // scrambled document replaced whole.
    if (!ensureFolder(cache.parent_path(), error) ||
        !writeFileAtomically(cache, EncodeScrambled("{\"update\":\"" + content(v, "hosts") + "\"}"),
                             error)) {
      return false;
    }
    mark("file " + nameBelow(folder, cache));

    DownloadState state;
    state.Url = "http://127.0.0.1:1/KVR_Setup.exe";
    state.ContentLength = 1000000;
    for (const PartRange& range : ComputePartLayout(state.ContentLength, 1 + v % 4)) {
      state.parts.push_back({range, std::min<std::int64_t>(range.length(), 1000 * v), state.Url});
    }
    if (!WriteDownloadStateFile(stateFile, state, error)) return false;
    mark("file " + nameBelow(folder, stateFile));
  }
  return true;
}

bool registry(const std::filesystem::path& folder) {
  SqliteRegistryStore store(folder / "registry.db", {});
  RegistryKey key;
  if (store.openKey(RegistryHive::LocalMachine, kRegistryKey, RegistryView::Bits64, kKeyAllAccess,
                    true, key) != kErrorSuccess) {
    std::fprintf(stderr, "%s\n", store.lastError().c_str());
    return false;
  }
  for (int n = 0; n < kRegistryTransactions; ++n) {
    if (store.setValue(key, registryValueName(n), kRegSz,
                       registryStringData(registryValueText(n))) != kErrorSuccess) {
      std::fprintf(stderr, "%s\n", store.lastError().c_str());
      return false;
    }
    mark("reg " + std::to_string(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kvr-crash-workload writers|registry FOLDER\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::filesystem::path folder = argv[2];
  try {
    const bool ok = mode == "writers" ? writers(folder) : mode == "registry" && registry(folder);
    return ok ? 0 : 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "kvr-crash-workload: %s\n", failure.what());
    return 3;
  }
}
