#include "net/download/downloader_md5.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/md5.h"
#include "base/system_file.h"

namespace kvr {

namespace {

constexpr std::size_t kChunkSize = 1024 * 1024;

}  // namespace

struct DownloaderMd5::Job {
  std::filesystem::path path;
  // Worker only.
  SystemFile file;
  FileIdentity identity;  // to notice another file put under the name
  Md5Accumulator md5;
  std::unique_ptr<char[]> buffer;  // one chunk, allocated once per job
  // Shared, under the mutex.
  std::int64_t hashed = 0;   // bytes fed to md5
  std::int64_t reading = 0;  // end of the read under way (0 when none)
  std::int64_t mark = 0;     // bytes known to be final
  bool readBlocked = false;  // the last read came up short; wait for a new mark
  bool startOver = false;    // the mark moved backwards
  bool startedOver = false;
  bool finishing = false;
  std::int64_t finalLength = -1;  // -1: the file's size when the end is reached
  std::int64_t hashedBeforeEnd = 0;
  std::chrono::steady_clock::time_point finishAt;
  Callback done;
};

DownloaderMd5::DownloaderMd5(EventLoop& loop) : loop_(loop) {
  worker_ = std::thread([this] { run(); });
}

DownloaderMd5::~DownloaderMd5() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    job_.reset();
  }
  wake_.notify_all();
  worker_.join();
}

void DownloaderMd5::begin(const std::filesystem::path& path) {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    job_ = std::make_shared<Job>();
    job_->path = path;
  }
  wake_.notify_all();
}

void DownloaderMd5::advance(std::int64_t storedPrefix) {
  {
    std::lock_guard lock(mutex_);
    if (!job_ || job_->finishing) return;
    if (storedPrefix < job_->mark) {
      // Bytes below the old mark are being written again: what was hashed may be stale.
      job_->startOver = true;
      job_->mark = storedPrefix;
    } else if (storedPrefix > job_->mark) {
      job_->mark = storedPrefix;
      job_->readBlocked = false;
    } else {
      return;
    }
  }
  wake_.notify_all();
}

void DownloaderMd5::written(std::int64_t lowestOffset) {
  {
    std::lock_guard lock(mutex_);
    if (!job_) return;
    // What was read from there on may be old bytes; a read under way may have met the write.
    if (lowestOffset >= std::max(job_->hashed, job_->reading)) return;
    job_->startOver = true;
    job_->mark = std::min(job_->mark, lowestOffset);
  }
  wake_.notify_all();
}

void DownloaderMd5::finish(const std::filesystem::path& path, std::int64_t length, Callback done) {
  {
    std::lock_guard lock(mutex_);
    if (!job_ || job_->finishing || job_->path != path) {
      ++generation_;
      job_ = std::make_shared<Job>();
      job_->path = path;
    }
    job_->finishing = true;
    job_->finalLength = length;
    job_->readBlocked = false;
    job_->hashedBeforeEnd = job_->startOver ? 0 : job_->hashed;
    job_->finishAt = std::chrono::steady_clock::now();
    job_->done = std::move(done);
  }
  wake_.notify_all();
}

void DownloaderMd5::cancel() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    job_.reset();
  }
  wake_.notify_all();
}

std::int64_t DownloaderMd5::hashed() const {
  std::lock_guard lock(mutex_);
  return job_ ? job_->hashed : 0;
}

bool DownloaderMd5::hasWork(const Job& job) const {
  if (job.startOver || job.finishing) return true;
  return job.hashed < job.mark && !job.readBlocked;
}

void DownloaderMd5::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    std::shared_ptr<Job> job = job_;
    if (!job || !hasWork(*job)) {
      wake_.wait(lock);
      continue;
    }
    step(lock, job);
  }
}

void DownloaderMd5::step(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Job>& job) {
  if (job->startOver) {
    job->startOver = false;
    job->startedOver = true;
    job->hashed = 0;
    job->md5.reset();
  }
  const bool finishing = job->finishing;
  const std::int64_t from = job->hashed;
  std::int64_t until = finishing ? job->finalLength : job->mark;
  // Until the read is done, a write below its end may have been met by it.
  job->reading = until < 0
                     ? std::numeric_limits<std::int64_t>::max()
                     : std::min<std::int64_t>(until, from + static_cast<std::int64_t>(kChunkSize));
  lock.unlock();

  // Opening and reading happen without the lock; only this thread touches the file and md5.
  if (!job->file.valid()) {
    // A folder, a pipe or a device has no digest to give (nor has a link, never followed).
    std::error_code error;
    job->file = SystemFile::open(job->path, FileOpen::kRead, error, /*refuseLink=*/true);
    const std::optional<FileIdentity> identity = job->file.identity();
    if (job->file.valid() && identity) {
      job->identity = *identity;
    } else {
      job->file = {};
    }
  }
  bool unreadable = finishing && !job->file.valid();
  if (finishing && until < 0) {
    until = job->file.valid() ? static_cast<std::int64_t>(job->file.size().value_or(0)) : 0;
  }
  std::int64_t got = 0;
  if (from < until && job->file.valid()) {
    if (!job->buffer) job->buffer = std::make_unique_for_overwrite<char[]>(kChunkSize);
    const auto size = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kChunkSize), until - from));
    const std::optional<std::size_t> n =
        job->file.readAt(static_cast<std::uint64_t>(from), job->buffer.get(), size);
    if (n && *n > 0) {
      job->md5.update(job->buffer.get(), *n);
      got = static_cast<std::int64_t>(*n);
    } else if (!n && finishing) {
      unreadable = true;
    }
  }
  // At the end, make sure the hashed file is still the one under the name.
  bool replaced = false;
  if (finishing && (from + got >= until || got == 0)) {
    const bool present = pathKindOf(job->path) != PathKind::kNone;
    replaced = present && job->file.valid() && regularFileIdentityOf(job->path) != job->identity;
  }

  lock.lock();
  job->reading = 0;
  if (job_ != job) return;  // cancelled or replaced meanwhile
  job->hashed = from + got;
  if (replaced || from > until) {  // another file, or hashed past the end: hash anew
    job->file = {};
    job->startOver = true;
    return;
  }
  if (!finishing) {
    if (got == 0) job->readBlocked = true;
    return;
  }
  if (!unreadable && (job->startOver || (got > 0 && job->hashed < until))) return;

  // The end is reached (or the file ended early: the digest of what was read). A file that could
  // not be read gives no digest, so it can never match.
  Result result;
  result.md5 = unreadable ? std::string() : job->md5.finishHex();
  result.unreadable = unreadable;
  result.length = job->hashed;
  result.hashedBeforeEnd = job->hashedBeforeEnd;
  result.startedOver = job->startedOver;
  result.delay = std::chrono::steady_clock::now() - job->finishAt;
  Callback done = std::move(job->done);
  const std::uint64_t generation = generation_;
  job_.reset();
  loop_.post(
      [this, alive = std::weak_ptr<bool>(alive_), generation, result, done = std::move(done)] {
        if (!alive.lock()) return;
        {
          std::lock_guard guard(mutex_);
          if (generation != generation_) return;
        }
        if (done) done(result);
      });
}

}  // namespace kvr
