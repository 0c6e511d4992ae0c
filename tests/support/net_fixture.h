// A fresh emulated machine and a request context whose every service address points at the
// loopback interface, so that no test can reach beyond this machine. Tests set the addresses
// they serve (an UpdateServer's url()) in settings before open().
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "install/product_constants.h"
#include "net/http/http_context.h"
#include "platform/posix/machine_config.h"
#include "support/test_machine.h"

namespace kvr::test {

// Nothing listens here: a request to it is refused at once.
inline constexpr const char* kDeadUrl = "http://127.0.0.1:9";

// Request settings in which every service is kDeadUrl.
inline HttpSettings loopbackSettings() {
  HttpSettings settings;
  settings.requestTimeout = std::chrono::seconds(10);
  settings.ipLookupTimeout = std::chrono::seconds(10);
  settings.bakListStore1 = std::string(kDeadUrl) + "/store1/";
  settings.bakListStore2 = std::string(kDeadUrl) + "/store2/";
  settings.cacheFolder = kHostCacheFolder;
  settings.cacheRegistryKey = kHostCacheRegistryKey;
  settings.ipLookup1 = kDeadUrl;
  settings.ipLookup2 = kDeadUrl;
  settings.statsServer = kDeadUrl;
  return settings;
}

// The default machine, its user in the US locale.
inline MachineConfig loopbackMachineConfig() {
  MachineConfig config = defaultMachineConfig();
  config.userLocale = 0x0409;
  config.userLocaleName = "en-US";
  return config;
}

struct NetFixture {
  // Opens the machine with config and a context with settings (call after changing them); the
  // files of the machine stay from one opening to the next.
  HttpContext& open() {
    context.reset();
    machine.reopen(config);
    context = std::make_unique<HttpContext>(*machine, settings);
    context->setLogHook([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    });
    return *context;
  }
  // The context, opened on first use.
  HttpContext& http() { return context ? *context : open(); }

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
    return machine.writeFile(windowsPath, bytes);
  }

  // Declared first: the context may still log while it is destroyed.
  std::mutex logMutex;
  std::vector<std::string> logLines;
  MachineConfig config = loopbackMachineConfig();
  TestMachine machine{config};
  HttpSettings settings = loopbackSettings();
  std::unique_ptr<HttpContext> context;
};

}  // namespace kvr::test
