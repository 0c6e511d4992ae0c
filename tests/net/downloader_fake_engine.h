// A scripted transfer engine for the download controller's tests: each engine the factory makes
// plays the next outcome of the script when started, always from the loop like the real one.
#pragma once

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/event_loop.h"
#include "net/engine/multipart_engine.h"
#include "net/engine/target_file.h"

namespace kvr::test {

struct Outcome {
  enum Kind { Done, Fail, Stall, RangesIgnored, WriteFailed, ThrowOnStart, Silent };
  Kind kind = Done;
  std::string content;  // Done: written to the file in four pieces, with statistics between
  double percent = 0;   // Fail: the percent done reported before the failure
  int code = 0;         // Fail: the completion code
  EngineOutcome failAs = EngineOutcome::kConnectFailed;  // Fail: what the code means
  EngineOutcome resumeAs = EngineOutcome::kComplete;     // the completion of a later Resume
  int resumeCode = 200;
};

inline Outcome done(std::string content = "payload") {
  return {Outcome::Done, std::move(content)};
}
inline Outcome fail(double percent = 0) {
  return {Outcome::Fail, {}, percent, 0};
}
inline Outcome stall() {
  return {Outcome::Stall};
}
inline Outcome rangesIgnored() {
  return {Outcome::RangesIgnored};
}

// What the engines saw, shared by the test and every engine.
struct Script {
  std::deque<Outcome> outcomes;
  std::vector<MultipartSettings> started;  // settings of each engine at Start
  int created = 0;
  int alive = 0;
  int abortCalls = 0;
  int resumeCalls = 0;
  bool destroyedInsideOwnEvent = false;
  bool fileAttachedAtStart = true;
};

class ScriptedEngine final : public MultipartEngine {
 public:
  ScriptedEngine(EventLoop& loop, std::shared_ptr<Script> script)
      : loop_(loop), script_(std::move(script)) {
    ++script_->created;
    ++script_->alive;
    if (!script_->outcomes.empty()) {
      outcome_ = script_->outcomes.front();
      script_->outcomes.pop_front();
    }
  }
  ~ScriptedEngine() override {
    --script_->alive;
    if (inEvent_) script_->destroyedInsideOwnEvent = true;
    *alive_ = false;
  }

  void setFileStream(TargetFile* file) override { file_ = file; }

  void Start() override {
    script_->started.push_back(settings);
    if (file_ == nullptr) script_->fileAttachedAtStart = false;
    if (outcome_.kind == Outcome::ThrowOnStart) throw std::runtime_error("no engine today");
    stats_.ContentLength = static_cast<std::int64_t>(outcome_.content.size());
    play(0);
  }
  void Pause() override { pause_ = true; }
  void Resume() override {
    ++script_->resumeCalls;
    pause_ = false;
    later([this] { fire(outcome_.resumeAs, outcome_.resumeCode); });
  }
  void AbortAndSaveStatus() override {
    abort_ = true;
    ++script_->abortCalls;
  }
  void SaveStatus() override {}

  MultipartStats stats() const override { return stats_; }
  bool abortFlag() const override { return abort_; }
  bool pauseFlag() const override { return pause_; }
  int partCount() const override { return settings.PartCount; }
  std::int64_t contiguousPrefix() const override { return stats_.TotalCount; }
  std::int64_t takeLowestWrite() override { return std::exchange(lowestWrite_, kNoWrite); }

 private:
  // Runs step on the loop unless the engine is gone by then.
  template <typename Step>
  void later(Step step) {
    loop_.post([alive = alive_, step] {
      if (*alive) step();
    });
  }

  void fire(EngineOutcome outcome, int code) {
    // Like the real engine: the completion, then the same with its kind.
    const std::shared_ptr<bool> alive = alive_;
    const std::string text = outcome == EngineOutcome::kComplete ? "OK" : "failed";
    inEvent_ = true;
    if (OnRequestDone) OnRequestDone(code, text);
    if (*alive && OnCompleted) OnCompleted({outcome, code, text});
    if (*alive) inEvent_ = false;
  }

  // Writes the content a quarter at a time, reporting statistics after each quarter.
  void play(int quarter) {
    later([this, quarter] {
      if (abort_ || pause_) return;
      const Outcome& o = outcome_;
      switch (o.kind) {
        case Outcome::Done: {
          if (quarter < 4) {
            const std::size_t from = o.content.size() * quarter / 4;
            const std::size_t to = o.content.size() * (quarter + 1) / 4;
            std::error_code error;
            if (file_ != nullptr) {
              file_->writeAt(from, o.content.substr(from, to - from), error);
              lowestWrite_ = std::min(lowestWrite_, static_cast<std::int64_t>(from));
            }
            stats_.TotalCount = static_cast<std::int64_t>(to);
            stats_.PercentDone = o.content.empty() ? 100 : 100.0 * to / o.content.size();
            inEvent_ = true;
            if (OnShowStats) OnShowStats();
            inEvent_ = false;
            play(quarter + 1);
            return;
          }
          fire(EngineOutcome::kComplete, engine_code::kOk);
          return;
        }
        case Outcome::Fail:
          stats_.PercentDone = o.percent;
          fire(o.failAs, o.code);
          return;
        case Outcome::Stall:
          abort_ = true;  // the engine aborts and saves before it reports a stall
          inEvent_ = true;
          if (OnTimeOut) OnTimeOut();
          inEvent_ = false;
          return;
        case Outcome::RangesIgnored:
          fire(EngineOutcome::kRangesIgnored, engine_code::kRangesIgnored);
          return;
        case Outcome::WriteFailed:
          fire(EngineOutcome::kWriteFailed, engine_code::kWriteFailed);
          return;
        case Outcome::ThrowOnStart:
        case Outcome::Silent:
          return;
      }
    });
  }

  EventLoop& loop_;
  std::shared_ptr<Script> script_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Outcome outcome_{Outcome::Silent};
  TargetFile* file_ = nullptr;
  MultipartStats stats_;
  std::int64_t lowestWrite_ = kNoWrite;
  bool abort_ = false;
  bool pause_ = false;
  bool inEvent_ = false;
};

}  // namespace kvr::test
