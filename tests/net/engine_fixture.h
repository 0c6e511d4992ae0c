// A transfer engine against the local update server: a fresh machine prefix and a loopback
// request context (NetFixture), a headless loop, a served file of known pseudo-random bytes, a
// target file and recorders for every event. Intervals are short so that stalls and restarts happen
// within a test's time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/headless_loop.h"
#include "net/engine/download_state_file.h"
#include "net/engine/multipart_http_downloader.h"
#include "net/engine/stored_bytes_sink.h"
#include "net/engine/target_file.h"
#include "net/http/http_context.h"
#include "support/net_fixture.h"
#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "support/update_server.h"

namespace kvr::test {

struct EngineEvents {
  std::vector<std::pair<int, std::string>> done;
  int timeOuts = 0;
  int statsEvents = 0;
  std::vector<std::string> log;
  // State file bytes as they were when OnTimeOut fired (empty when there was none).
  std::string stateAtTimeOut;
};

// How launch() sets an engine going.
enum class Launch {
  kStart,          // a fresh target, probed first
  kStartKeeping,   // the target as it is, probed first
  kResumeKeeping,  // the target as it is, straight to the parts of the state file
};

// The machine and its context come from NetFixture: config changes count until the first engine.
class EngineFixture : public ::testing::Test, protected NetFixture {
 protected:
  // Serves `bytes` as /setup.exe.
  void serve(const std::string& bytes) {
    source = bytes;
    writeFileBytes(root.path() / "setup.exe", bytes);
  }

  std::unique_ptr<TMultipartHttpDownloader> makeEngine(const std::string& url, int parts = 4) {
    MultipartTimings timings;
    timings.watchdogInterval = std::chrono::milliseconds(50);
    timings.restartDelay = std::chrono::milliseconds(20);
    timings.stateSaveInterval = std::chrono::milliseconds(100);
    timings.partStallTime = std::chrono::seconds(60);  // stalls are the watchdog's here
    timings.fineSegmentRoundTrip = fineSegmentRoundTrip;
    auto engine = std::make_unique<TMultipartHttpDownloader>(loop, http(), timings);
    if (sink) engine->setStoredBytesSink(sink);
    engine->settings.URL = url;
    engine->settings.PartCount = parts;
    engine->settings.StateFileName = statePath().string();
    engine->settings.DownloadConfigMD5 = "0123456789abcdef0123456789abcdef";
    engine->OnRequestDone = [this](int code, const std::string& text) {
      events.done.emplace_back(code, text);
    };
    engine->OnTimeOut = [this] {
      ++events.timeOuts;
      if (std::filesystem::exists(statePath())) events.stateAtTimeOut = readFileBytes(statePath());
    };
    engine->OnShowStats = [this] { ++events.statsEvents; };
    engine->OnDisplay = [this](const std::string& line, int) { events.log.push_back(line); };
    return engine;
  }

  // Opens the target (creating it empty unless keep) and gives it to the engine.
  void attachTarget(TMultipartHttpDownloader& engine, bool keep = false) {
    target.reset();
    target =
        std::make_unique<TargetFile>(targetPath(), keep && std::filesystem::exists(targetPath())
                                                       ? TargetFile::Mode::OpenExisting
                                                       : TargetFile::Mode::CreateTruncate);
    engine.setFileStream(target.get());
  }

  // An engine for url with its target attached, set going as how says.
  std::unique_ptr<TMultipartHttpDownloader> launch(const std::string& url,
                                                   Launch how = Launch::kStart, int parts = 4) {
    auto engine = makeEngine(url, parts);
    attachTarget(*engine, how != Launch::kStart);
    if (how == Launch::kResumeKeeping) {
      engine->Resume();
    } else {
      engine->Start();
    }
    return engine;
  }

  // Runs engine until it holds more than bytes, pauses it, closes the target at once as the
  // owner does, and runs until the pause is reported. Call in ASSERT_NO_FATAL_FAILURE.
  void pauseAfter(TMultipartHttpDownloader& engine, std::int64_t bytes) {
    ASSERT_TRUE(
        loop.runUntil([&] { return engine.stats().TotalCount > bytes; }, std::chrono::seconds(30)));
    engine.Pause();
    engine.setFileStream(nullptr);
    target.reset();
    ASSERT_TRUE(runUntilDone());
  }

  // Runs the loop until the engine reports an outcome (or half a minute passes).
  bool runUntilDone(std::size_t outcomes = 1) {
    return loop.runUntil([&] { return events.done.size() >= outcomes; }, std::chrono::seconds(30));
  }

  std::filesystem::path targetPath() const { return work.path() / "KVR_Setup.exe"; }
  std::filesystem::path statePath() const { return work.path() / "KVR_Setup.exe.dat"; }
  std::string targetBytes() const { return readFileBytes(targetPath()); }

  // A state file for source at the layout of parts, with counts bytes per part already stored
  // in the target (the rest of the target is zeros), recording the server's validators.
  void prepareResume(const std::string& url, int parts, const std::vector<std::int64_t>& counts,
                     const ResourceValidators& validators = {}) {
    DownloadState state;
    state.Url = url;
    state.validators = validators;
    state.DownloadConfigMD5 = "0123456789abcdef0123456789abcdef";
    state.ContentLength = static_cast<std::int64_t>(source.size());
    std::string onDisk(source.size(), '\0');
    const auto layout = ComputePartLayout(state.ContentLength, parts);
    for (std::size_t i = 0; i < layout.size(); ++i) {
      state.parts.push_back({layout[i], counts[i], url});
      onDisk.replace(static_cast<std::size_t>(layout[i].start), static_cast<std::size_t>(counts[i]),
                     source.substr(static_cast<std::size_t>(layout[i].start),
                                   static_cast<std::size_t>(counts[i])));
    }
    writeFileBytes(targetPath(), onDisk);
    writeFileBytes(statePath(), FormatDownloadState(state));
  }

  // Every byte the state file claims is the source's byte at that place.
  void expectStateTruthful(const std::string& stateBytes) {
    std::string problem;
    const auto state = ParseDownloadState(stateBytes, problem);
    ASSERT_TRUE(state) << problem;
    const std::string onDisk = targetBytes();
    for (const DownloadStatePart& part : state->parts) {
      const auto start = static_cast<std::size_t>(part.range.start);
      const auto count = static_cast<std::size_t>(part.DataCount);
      if (count == 0) continue;
      ASSERT_GE(onDisk.size(), start + count);
      EXPECT_EQ(onDisk.substr(start, count), source.substr(start, count))
          << "part at " << start << " claims " << count << " bytes";
    }
  }

  std::vector<std::string> rangesRequested(const UpdateServer& server, std::size_t expected) {
    std::vector<std::string> ranges;
    for (const LoggedRequest& request : server.waitForRequests(expected)) {
      if (request.target == "/setup.exe") ranges.push_back(request.range);
    }
    return ranges;
  }

  TempDir root;
  TempDir work;
  // Loopback answers fast, but a loaded machine must not change the layout a test counts on.
  std::chrono::milliseconds fineSegmentRoundTrip = std::chrono::hours(1);
  std::shared_ptr<StoredBytesSink> sink;  // handed to each engine made, when set
  HeadlessLoop loop;
  EngineEvents events;
  std::string source;
  std::unique_ptr<TargetFile> target;
};

}  // namespace kvr::test
