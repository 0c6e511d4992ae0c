// TMultipartHttpDownloader: moves one HTTP resource into one local file over several parallel
// ranged connections. A probe request learns the length and whether ranges work, the file is
// split into parts (part_layout.h), each part is fetched into its own region of the file, and
// the progress of every part is kept in a state file so that an interrupted transfer resumes
// where its data stands. A watchdog ends a transfer that stops moving.
//
// The engine lives on the event loop's thread: its logic, timers and events run there. The
// sockets are driven by one transfer thread (transfer_thread.h), which also writes the received
// bytes into the file. Every event reaches its handler through EventLoop::post, never from
// inside a call of the engine, so a handler may destroy or restart the engine; events of a
// destroyed engine are dropped.
//
// Completion (OnRequestDone; OnCompleted adds the EngineOutcome, which tells the engine's own
// codes apart from an HTTP status or socket error of the same number):
//   200 "OK"                                    every part is complete
//   200 "Check the last time download finished" nothing was left to fetch (a resumed transfer
//                                               that was already complete)
//   503 "Transfert aborted", 204 "Transfert paused"
//   socket error number, "Download failed"      the probe could not connect
//   HTTP status, reason phrase                  the probe's reply was not 200 (426 is retried
//                                               once over HTTP/1.1)
//   engine_code::kNoLength                      the probe's reply had no usable length
//   engine_code::kRangesIgnored                 a part's range was answered with the whole file
//   engine_code::kWriteFailed                   the target file refused bytes, or its disk
//                                               cannot hold what is still to come
//   engine_code::kChanged                       the resource kept changing while it was fetched
//
// What the target holds is trusted only while it is provably of the version being fetched: a
// state file resumes only for its own URL, its own length and validators (ETag, Last-Modified)
// and a target of a size its parts can have written; every reply must name the same version.
// Otherwise the transfer starts over from byte 0 (a few times at most per Start).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/event_loop.h"
#include "net/engine/multipart_engine.h"
#include "net/engine/part_layout.h"
#include "net/engine/transfer_request.h"

namespace kvr {

class HttpContext;
class PartStore;
class TransferThread;
struct DownloadState;

// Intervals of the engine; tests shorten them.
struct MultipartTimings {
  std::chrono::milliseconds watchdogInterval{500};
  // A failed part starts again after this pause.
  std::chrono::milliseconds restartDelay{200};
  // While data arrives the state file is rewritten about this often.
  std::chrono::milliseconds stateSaveInterval{1000};
  // A part whose connection moves no byte for this long starts again; 0: twice TimeOut.
  std::chrono::seconds partStallTime{0};
  // A probe answered within this gets the file in fine segments; a slower one (a long link)
  // fewer, down to one part per connection. Tests that count segments raise it.
  std::chrono::milliseconds fineSegmentRoundTrip{2};
  const Clock* clock = &systemClock();
};

class TMultipartHttpDownloader final : public MultipartEngine {
 public:
  TMultipartHttpDownloader(EventLoop& loop, HttpContext& context, MultipartTimings timings = {});
  ~TMultipartHttpDownloader() override;
  TMultipartHttpDownloader(const TMultipartHttpDownloader&) = delete;
  TMultipartHttpDownloader& operator=(const TMultipartHttpDownloader&) = delete;

  void setFileStream(TargetFile* file) override;
  void Start() override;
  void Pause() override;
  void Resume() override;
  void AbortAndSaveStatus() override;
  void SaveStatus() override;

  MultipartStats stats() const override;
  bool abortFlag() const override { return abortFlag_; }
  bool pauseFlag() const override { return pauseFlag_; }
  int partCount() const override;
  std::int64_t contiguousPrefix() const override;
  std::int64_t takeLowestWrite() override;
  bool setStoredBytesSink(std::shared_ptr<StoredBytesSink> sink) override;

 private:
  struct Part {
    PartRange range;
    std::uint64_t request = 0;  // the running request, 0 when idle
    EventLoop::TimerId restartTimer = 0;
    bool done = false;
  };

  // Runs and results.
  void beginRun();
  void sendProbe();
  void onResult(const TransferResult& result);
  void onProbeDone(const TransferResult& result);
  void startParts();
  void adoptState(const DownloadState& state);
  void launchParts();
  void fillConnections();
  void onPartDone(int index, const TransferResult& result);
  void sendPart(int index);
  void scheduleRestart(int index);
  bool checkAllDone(int code, const std::string& text);
  void fail(int code, const std::string& text);
  void stopTransfers();
  void startOver(const std::string& why);
  bool targetFits(std::string& problem) const;
  bool enoughSpace();

  // Watchdog and statistics.
  void startWatchdog();
  void stopWatchdog();
  void onWatchdog();
  void updateStats();

  // State file.
  std::filesystem::path stateFilePath() const;
  void publishStateInfo();
  bool saveState();

  // Events, always posted.
  void display(const std::string& message, int code = 0);
  void showStats();
  // One of the engine's own outcomes (engine_code); its kind follows from the code.
  void requestDone(int code, const std::string& text);
  void requestDone(EngineOutcome outcome, int code, const std::string& text);
  void timeOut();
  template <typename Task>
  void deliver(Task task);

  TransferConnection connection() const;

  EventLoop& loop_;
  HttpContext& context_;
  MultipartTimings timings_;
  std::shared_ptr<PartStore> store_;
  TargetFile* file_ = nullptr;  // the owner's; also known to store_
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<TransferThread> thread_;  // declared last: joined first

  bool abortFlag_ = false;
  bool pauseFlag_ = false;
  bool finished_ = false;  // the run's outcome was reported
  bool complete_ = false;  // every part of the run is complete
  std::uint64_t run_ = 0;  // increases with every Start and Resume
  std::uint64_t nextRequest_ = 1;

  std::int64_t contentLength_ = 0;
  bool lengthKnown_ = true;
  int partCount_ = 0;  // in use after the probe
  bool http11_ = false;
  bool upgradeTried_ = false;
  int startOvers_ = 0;             // since the owner's Start or Resume
  ResourceValidators validators_;  // of the version whose bytes the target holds
  std::uint64_t probe_ = 0;
  std::shared_ptr<StoredBytesSink> sink_;  // also the store's; told how the parts go out
  std::chrono::steady_clock::time_point probeSent_{};
  std::chrono::steady_clock::duration probeRoundTrip_{};
  std::vector<Part> parts_;

  EventLoop::TimerId watchdog_ = 0;
  std::int64_t previousCount_ = 0;
  std::chrono::steady_clock::time_point previousTick_{};
  std::chrono::steady_clock::time_point beginTime_{};  // last progress seen
  std::chrono::system_clock::time_point startTime_{};
  MultipartStats stats_;
};

}  // namespace kvr
