// The Windows test machine: the real machine the tests run on. Its files are the system's own,
// so a test keeps what it writes in its temporary folder (scratchPath) and cleans up any
// registry key it touches; the machine itself cannot be configured.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/machine.h"
#include "support/temp_dir.h"

namespace kvr::test {

class TestMachine {
 public:
  TestMachine() : machine_(openMachine()) {}

  Machine* operator->() const { return machine_.get(); }
  Machine& operator*() const { return *machine_; }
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
  // The Windows path of a file only this test uses, in its temporary folder.
  std::string scratchPath(const std::string& name) const {
    return machine_->windowsPath(dir_.path() / "files" / name);
  }

 private:
  TempDir dir_;
  std::unique_ptr<Machine> machine_;
};

}  // namespace kvr::test
