// The download controller's MD5 check, done on a worker thread so the loop never waits for it.
// While the parts arrive, the controller reports how far the file is stored without gaps and the
// worker hashes up to there; when the last byte is in, only the rest remains to be hashed, so the
// verdict follows the end of the transfer closely.
//
// The engine can also hand over the bytes it writes (sink()). Bytes written exactly where the
// hash stands are queued in memory and hashed from there, not read back; bytes written further
// on are read from the file when the hash reaches them. The queue is bounded: when it is full the
// writer waits for the worker, so the hash never falls far behind the transfer.
//
// The verdict is always over the bytes that are in the file when it is given: the bytes hashed
// from memory are exactly those handed to the file at that offset, and a write below what the
// worker has hashed, queued or is reading, a mark that moves backwards, or a file replaced under
// its name makes it start over from byte 0, reading the file.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "base/event_loop.h"
#include "net/engine/stored_bytes_sink.h"

namespace kvr {

class DownloaderMd5 {
 public:
  struct Result {
    std::string md5;                   // lower-case hexadecimal; empty when unreadable
    bool unreadable = false;           // the file could not be opened or read as a regular file
    std::int64_t length = 0;           // bytes hashed in all
    std::int64_t hashedBeforeEnd = 0;  // of those, hashed before finish() was called
    std::int64_t fromMemory = 0;       // of those, taken from the bytes handed over
    int writerWaits = 0;               // times a writer was held back for the hash
    int writerWaitsCutShort = 0;       // of those, ended by the time limit, not by the hash
    bool startedOver = false;          // the prefix hash was dropped and the file hashed anew
    std::chrono::steady_clock::duration delay{};  // from finish() to the digest
  };
  using Callback = std::function<void(const Result&)>;

  // A writer held back for the hash waits at most mostWriterWait; then its bytes are left to be
  // read from the file.
  explicit DownloaderMd5(EventLoop& loop,
                         std::chrono::milliseconds mostWriterWait = std::chrono::seconds(5));
  // Stops the worker; a result not yet delivered is dropped.
  ~DownloaderMd5();
  DownloaderMd5(const DownloaderMd5&) = delete;
  DownloaderMd5& operator=(const DownloaderMd5&) = delete;

  // Starts following the file at path from byte 0; drops any earlier work.
  void begin(const std::filesystem::path& path);
  // The first stored bytes of the file are final (loop thread). Not needed for an engine that
  // uses the sink, which tells it as it writes.
  void advance(std::int64_t storedPrefix);
  // Bytes from lowestOffset on were written (again) since the last call (loop thread). Every
  // write must be told, the last ones before finish(), once they are in the file.
  void written(std::int64_t lowestOffset);
  // Hashes the file up to length (the whole file when negative) and delivers the digest through
  // the loop. Without a preceding begin() for this path, the whole file is hashed from byte 0.
  void finish(const std::filesystem::path& path, std::int64_t length, Callback done);
  // Forgets the current file and drops a pending result.
  void cancel();

  // Where an engine hands over the bytes it writes to the current file. Stays safe to call after
  // this object is gone (it then does nothing). Told writes count as written() does, so an owner
  // whose engine uses the sink need not call written().
  std::shared_ptr<StoredBytesSink> sink() const;

  // Bytes of the current file hashed so far (0 without one).
  std::int64_t hashed() const;

 private:
  struct Job;
  class Tap;
  void stored(std::int64_t offset, std::string_view data);
  void run();
  // One step of the current job: a chunk read, or the delivery of the result.
  void step(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Job>& job);
  bool hasWork(const Job& job) const;

  EventLoop& loop_;
  const std::chrono::milliseconds mostWriterWait_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable room_;  // the memory queue has room again
  bool workerIdle_ = false;       // guarded by mutex_; the worker waits on wake_
  std::shared_ptr<Job> job_;      // guarded by mutex_
  std::uint64_t generation_ = 0;  // guarded by mutex_; bumped by begin/cancel
  bool quit_ = false;             // guarded by mutex_
  // Whether a writer far ahead of the hash waits for it (the parts go out in file order).
  std::atomic<bool> holdBackFarWriters_ = true;
  std::shared_ptr<Tap> tap_;
  std::thread worker_;
};

}  // namespace kvr
