// A fresh emulated machine and a request context whose every service address points at the
// loopback interface, so that no test can reach beyond this machine.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/http_context.h"
#include "platform/posix/machine_config.h"
#include "platform/posix/machine_posix.h"
#include "support/temp_dir.h"

namespace kvr::test {

// Nothing listens here: a request to it is refused at once.
inline constexpr const char* kDeadUrl = "http://127.0.0.1:9";

struct NetFixture {
  NetFixture() {
    config.userLocale = 0x0409;
    config.userLocaleName = "en-US";
    settings.requestTimeout = std::chrono::seconds(10);
    settings.ipLookupTimeout = std::chrono::seconds(10);
    settings.bakListStore1 = std::string(kDeadUrl) + "/store1/";
    settings.bakListStore2 = std::string(kDeadUrl) + "/store2/";
    settings.ipLookup1 = kDeadUrl;
    settings.ipLookup2 = kDeadUrl;
    settings.statsServer = kDeadUrl;
  }

  // Opens the machine with config and a context with settings (call after changing them).
  HttpContext& open() {
    context.reset();
    machine.reset();
    writeFileBytes(dir.path() / "machine.ini", machineConfigText(config));
    machine = PosixMachine::open(dir.path());
    context = std::make_unique<HttpContext>(*machine, settings);
    context->setLogHook([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    });
    return *context;
  }

  std::vector<std::string> log() {
    std::lock_guard lock(logMutex);
    return logLines;
  }
  // Log lines that start with prefix.
  std::vector<std::string> logStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : log()) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

  // Writes a file at a Windows path of the machine.
  std::filesystem::path writeMachineFile(const std::string& windowsPath, const std::string& bytes) {
    const std::filesystem::path path = machine->hostPath(windowsPath);
    writeFileBytes(path, bytes);
    return path;
  }

  // Declared first: the context may still log while it is destroyed.
  std::mutex logMutex;
  std::vector<std::string> logLines;
  TempDir dir;
  MachineConfig config = defaultMachineConfig();
  HttpSettings settings;
  std::unique_ptr<PosixMachine> machine;
  std::unique_ptr<HttpContext> context;
};

}  // namespace kvr::test
