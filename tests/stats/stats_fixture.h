// A statistics client on the loopback machine and context of NetFixture, with a recorder of its
// completions.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stats/stats_client.h"
#include "support/net_fixture.h"

namespace kvr::test {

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

// The loopback machine and context of NetFixture with a statistics client on them.
struct StatsFixture : NetFixture {
  StatsFixture() { clientSettings.directTimeout = std::chrono::seconds(10); }

  // Opens the machine, the context and the client (call after changing the settings).
  StatsClient& open() {
    client.reset();
    NetFixture::open();
    client = std::make_unique<StatsClient>(*context, clientSettings);
    return *client;
  }

  // Ends the client and the context; the context waits for the posts still running, so no
  // completion can come after this.
  void close() {
    client.reset();
    context.reset();
  }

  StatsClientSettings clientSettings;
  std::unique_ptr<StatsClient> client;
};

}  // namespace kvr::test
