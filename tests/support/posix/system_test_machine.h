// The POSIX test machine: a fresh emulated machine in a temporary prefix, opened from
// machine.ini text or a config.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/posix/machine_config.h"
#include "platform/posix/machine_posix.h"
#include "support/temp_dir.h"

namespace kvr::test {

// machine.ini of a plain machine whose user is "tester".
inline const std::string kTesterIni = "[Windows]\nUserName=tester\n";

class TestMachine {
 public:
  // Empty ini: the prefix has no machine.ini at all.
  explicit TestMachine(const std::string& ini = kTesterIni) { reopen(ini); }
  explicit TestMachine(const MachineConfig& config) { reopen(config); }

  // Opens the machine again from new machine.ini text; the files of the prefix stay.
  void reopen(const std::string& ini) {
    machine_.reset();
    if (!ini.empty()) writeFileBytes(dir_ / "machine.ini", ini);
    machine_ = PosixMachine::open(dir_.path());
  }
  void reopen(const MachineConfig& config) { reopen(machineConfigText(config)); }

  PosixMachine* operator->() const { return machine_.get(); }
  PosixMachine& operator*() const { return *machine_; }
  const std::filesystem::path& prefix() const { return dir_.path(); }

  std::filesystem::path host(const std::string& windowsPath) const {
    return machine_->hostPath(windowsPath);
  }
  // Writes a file at a Windows path, creating its folders.
  std::filesystem::path writeFile(const std::string& windowsPath, const std::string& bytes) {
    std::filesystem::path path = host(windowsPath);
    writeFileBytes(path, bytes);
    return path;
  }
  // The Windows path of a file only this test uses (its folder is not created).
  std::string scratchPath(const std::string& name) const { return "C:\\TestFiles\\" + name; }
  // An executable shell script at a Windows path.
  std::filesystem::path writeScript(const std::string& windowsPath, const std::string& body) {
    std::filesystem::path path = writeFile(windowsPath, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }

 private:
  TempDir dir_;
  std::unique_ptr<PosixMachine> machine_;
};

}  // namespace kvr::test
