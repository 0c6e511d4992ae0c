// A fresh emulated machine, a request context that reaches nothing beyond loopback, and a
// statistics client on it, with helpers to count completions.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/http_context.h"
#include "platform/posix/machine_config.h"
#include "platform/posix/machine_posix.h"
#include "stats/stats_client.h"
#include "support/temp_dir.h"

namespace kvr::test {

// Nothing listens here: a request to it is refused at once.
inline constexpr const char* kNobodyListens = "http://127.0.0.1:9";

// What the completion handler saw.
class CompletionRecorder {
 public:
  StatsCompletion handler() {
    return [this](const StatsPostDone& done) {
      std::lock_guard lock(mutex_);
      calls_.push_back(done);
      threads_.push_back(std::this_thread::get_id());
      changed_.notify_all();
    };
  }
  // Waits (at most half a minute, as a safety net) for the first call.
  bool waitForCall() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !calls_.empty(); });
  }
  std::vector<StatsPostDone> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<StatsPostDone> calls_;
  std::vector<std::thread::id> threads_;
};

struct StatsFixture {
  StatsFixture() {
    settings.requestTimeout = std::chrono::seconds(10);
    settings.ipLookupTimeout = std::chrono::seconds(10);
    settings.bakListStore1 = std::string(kNobodyListens) + "/store1/";
    settings.bakListStore2 = std::string(kNobodyListens) + "/store2/";
    settings.ipLookup1 = kNobodyListens;
    settings.ipLookup2 = kNobodyListens;
    settings.statsServer = kNobodyListens;
    clientSettings.directTimeout = std::chrono::seconds(10);
  }

  // Opens the machine, the context and the client (call after changing the settings).
  StatsClient& open() {
    client.reset();
    context.reset();
    writeFileBytes(dir.path() / "machine.ini", machineConfigText(config));
    machine = PosixMachine::open(dir.path());
    context = std::make_unique<HttpContext>(*machine, settings);
    context->setLogHook([this](const std::string& line) {
      std::lock_guard lock(logMutex);
      logLines.push_back(line);
    });
    client = std::make_unique<StatsClient>(*context, clientSettings);
    return *client;
  }

  // Ends the client and the context; the context waits for the posts still running, so no
  // completion can come after this.
  void close() {
    client.reset();
    context.reset();
  }

  std::vector<std::string> log() {
    std::lock_guard lock(logMutex);
    return logLines;
  }

  std::mutex logMutex;
  std::vector<std::string> logLines;
  TempDir dir;
  MachineConfig config = defaultMachineConfig();
  HttpSettings settings;
  StatsClientSettings clientSettings;
  std::unique_ptr<PosixMachine> machine;
  std::unique_ptr<HttpContext> context;
  std::unique_ptr<StatsClient> client;
};

}  // namespace kvr::test
