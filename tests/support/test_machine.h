// A fresh emulated machine in a temporary prefix, opened from the given machine.ini text.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/posix/machine_posix.h"
#include "support/temp_dir.h"

namespace kvr::test {

class TestMachine {
 public:
  explicit TestMachine(const std::string& ini = "[Windows]\nUserName=tester\n") {
    if (!ini.empty()) writeFileBytes(dir_ / "machine.ini", ini);
    machine_ = PosixMachine::open(dir_.path());
  }

  PosixMachine* operator->() { return machine_.get(); }
  PosixMachine& operator*() { return *machine_; }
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
