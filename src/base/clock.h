// The time sources of the program behind one small interface, so that time-outs, delays and
// time stamps can be driven by tests without waiting.
#pragma once

#include <chrono>
#include <mutex>

namespace kvr {

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time for time-outs and intervals.
  virtual std::chrono::steady_clock::time_point steadyNow() const = 0;
  // Wall-clock time for time stamps.
  virtual std::chrono::system_clock::time_point systemNow() const = 0;
};

// The real clocks.
class SystemClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point steadyNow() const override {
    return std::chrono::steady_clock::now();
  }
  std::chrono::system_clock::time_point systemNow() const override {
    return std::chrono::system_clock::now();
  }
};

// The process-wide real clock.
inline const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

// A clock that moves only when told to; safe to read from any thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(
      std::chrono::system_clock::time_point systemStart = std::chrono::system_clock::time_point{})
      : system_(systemStart) {}

  std::chrono::steady_clock::time_point steadyNow() const override {
    std::lock_guard lock(mutex_);
    return steady_;
  }
  std::chrono::system_clock::time_point systemNow() const override {
    std::lock_guard lock(mutex_);
    return system_;
  }

  // Moves both clocks forward.
  void advance(std::chrono::steady_clock::duration by) {
    std::lock_guard lock(mutex_);
    steady_ += by;
    system_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
  }
  void setSystemNow(std::chrono::system_clock::time_point now) {
    std::lock_guard lock(mutex_);
    system_ = now;
  }

 private:
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point steady_{};
  std::chrono::system_clock::time_point system_;
};

}  // namespace kvr
