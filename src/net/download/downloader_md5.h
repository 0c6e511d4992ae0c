// The download controller's MD5 check, done on a worker thread so the loop never waits for it.
// While the parts arrive, the controller reports how far the file is stored without gaps and the
// worker hashes up to there; when the last byte is in, only the rest remains to be hashed, so the
// verdict follows the end of the transfer closely. The verdict is always over the bytes that
// are in the file when it is given: a write below what the worker has read (or is reading), a
// mark that moves backwards, or a file replaced under its name makes it start over from byte 0.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/event_loop.h"

namespace kvr {

class DownloaderMd5 {
 public:
  struct Result {
    std::string md5;                   // lower-case hexadecimal; empty when unreadable
    bool unreadable = false;           // the file could not be opened or read as a regular file
    std::int64_t length = 0;           // bytes hashed in all
    std::int64_t hashedBeforeEnd = 0;  // of those, hashed before finish() was called
    bool startedOver = false;          // the prefix hash was dropped and the file hashed anew
    std::chrono::steady_clock::duration delay{};  // from finish() to the digest
  };
  using Callback = std::function<void(const Result&)>;

  explicit DownloaderMd5(EventLoop& loop);
  // Stops the worker; a result not yet delivered is dropped.
  ~DownloaderMd5();
  DownloaderMd5(const DownloaderMd5&) = delete;
  DownloaderMd5& operator=(const DownloaderMd5&) = delete;

  // Starts following the file at path from byte 0; drops any earlier work.
  void begin(const std::filesystem::path& path);
  // The first stored bytes of the file are final (loop thread).
  void advance(std::int64_t storedPrefix);
  // Bytes from lowestOffset on were written (again) since the last call (loop thread). Every
  // write must be told, the last ones before finish(), once they are in the file.
  void written(std::int64_t lowestOffset);
  // Hashes the file up to length (the whole file when negative) and delivers the digest through
  // the loop. Without a preceding begin() for this path, the whole file is hashed from byte 0.
  void finish(const std::filesystem::path& path, std::int64_t length, Callback done);
  // Forgets the current file and drops a pending result.
  void cancel();

  // Bytes of the current file hashed so far (0 without one).
  std::int64_t hashed() const;

 private:
  struct Job;
  void run();
  // One step of the current job: a chunk read, or the delivery of the result.
  void step(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Job>& job);
  bool hasWork(const Job& job) const;

  EventLoop& loop_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::shared_ptr<Job> job_;      // guarded by mutex_
  std::uint64_t generation_ = 0;  // guarded by mutex_; bumped by begin/cancel
  bool quit_ = false;             // guarded by mutex_
  std::thread worker_;
};

}  // namespace kvr
