#include "net/download/downloader_md5.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <vector>

#include "base/md5.h"
#include "base/system_file.h"

namespace kvr {

namespace {

constexpr std::size_t kChunkSize = 1024 * 1024;
// Bytes handed over and not yet hashed: at most this many blocks of kChunkSize.
constexpr std::size_t kQueueBlocks = 6;
// While the worker has stored bytes to hash, a writer this far ahead of it waits, so the hash
// never falls far behind the transfer and little is left when the last byte is in. It only
// waits while the worker moves, so a part that lags behind the others never holds them up.
constexpr std::int64_t kMostLag = std::int64_t{48} << 20;
// A writer held back for the hash goes on once the worker has less than this left to hash.
constexpr std::int64_t kLowWater = std::int64_t{16} << 20;

// Bytes handed over by the writer, in file order from offset on.
struct Block {
  std::int64_t offset = 0;
  std::size_t size = 0;
  std::unique_ptr<char[]> bytes;
  std::int64_t end() const { return offset + static_cast<std::int64_t>(size); }
};

}  // namespace

// The face the engine writes to. It outlives its owner safely: the owner detaches it before it
// goes, and the lock keeps a call under way from meeting the owner's destruction.
class DownloaderMd5::Tap final : public StoredBytesSink {
 public:
  explicit Tap(DownloaderMd5* owner) : owner_(owner) {}
  void stored(std::int64_t offset, std::string_view data) override {
    std::lock_guard lock(mutex_);
    if (owner_ != nullptr) owner_->stored(offset, data);
  }
  void changed(std::int64_t offset) override {
    std::lock_guard lock(mutex_);
    if (owner_ != nullptr) owner_->written(offset);
  }
  void prefixStored(std::int64_t prefix) override {
    std::lock_guard lock(mutex_);
    if (owner_ != nullptr) owner_->advance(prefix);
  }
  void partsInFileOrder(bool inOrder) override {
    std::lock_guard lock(mutex_);
    if (owner_ != nullptr) owner_->holdBackFarWriters_ = inOrder;
  }
  void detach() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
  }

 private:
  std::mutex mutex_;
  DownloaderMd5* owner_;
};

struct DownloaderMd5::Job {
  std::filesystem::path path;
  // Worker only.
  SystemFile file;
  FileIdentity identity;  // to notice another file put under the name
  Md5Accumulator md5;
  std::unique_ptr<char[]> buffer;  // one chunk, allocated once per job
  // Shared, under the mutex.
  std::int64_t hashed = 0;   // bytes fed to md5
  std::int64_t reading = 0;  // end of the read or memory hash under way (0 when none)
  std::deque<Block> queue;   // handed-over bytes from hashed (or reading) on, in order
  std::vector<std::unique_ptr<char[]>> spare;  // emptied blocks, for reuse
  std::int64_t fromMemory = 0;
  bool writerWaiting = false;
  int writerWaits = 0;
  int writerWaitsCutShort = 0;
  std::int64_t mark = 0;     // bytes known to be final
  bool readBlocked = false;  // the last read came up short; wait for a new mark
  bool startOver = false;    // the mark moved backwards
  bool startedOver = false;
  bool finishing = false;
  std::int64_t finalLength = -1;  // -1: the file's size when the end is reached
  std::int64_t hashedBeforeEnd = 0;
  std::chrono::steady_clock::time_point finishAt;
  Callback done;

  // Where the next handed-over byte must lie to be queued: just past what is hashed, being
  // hashed or queued.
  std::int64_t frontier() const {
    return queue.empty() ? std::max(hashed, reading) : queue.back().end();
  }
  void dropQueue() {
    for (Block& block : queue) spare.push_back(std::move(block.bytes));
    queue.clear();
  }
};

DownloaderMd5::DownloaderMd5(EventLoop& loop, std::chrono::milliseconds mostWriterWait)
    : loop_(loop), mostWriterWait_(mostWriterWait), tap_(std::make_shared<Tap>(this)) {
  worker_ = std::thread([this] { run(); });
}

DownloaderMd5::~DownloaderMd5() {
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    job_.reset();
  }
  wake_.notify_all();
  room_.notify_all();  // a writer waiting for room gives up
  tap_->detach();
  worker_.join();
}

std::shared_ptr<StoredBytesSink> DownloaderMd5::sink() const {
  return tap_;
}

void DownloaderMd5::begin(const std::filesystem::path& path) {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    job_ = std::make_shared<Job>();
    job_->path = path;
  }
  wake_.notify_all();
  room_.notify_all();
}

void DownloaderMd5::advance(std::int64_t storedPrefix) {
  {
    std::lock_guard lock(mutex_);
    if (!job_ || job_->finishing) return;
    if (storedPrefix < job_->mark) {
      // Bytes below the old mark are being written again: what was hashed, queued or is being
      // read from there on may be stale.
      if (storedPrefix < job_->frontier()) job_->startOver = true;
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
    // What was read or queued from there on may be old bytes; a read under way may have met
    // the write.
    if (lowestOffset >= job_->frontier()) return;
    job_->startOver = true;
    job_->mark = std::min(job_->mark, lowestOffset);
  }
  wake_.notify_all();
  room_.notify_all();
}

void DownloaderMd5::stored(std::int64_t offset, std::string_view data) {
  if (data.empty()) return;
  std::unique_lock lock(mutex_);
  std::shared_ptr<Job> job = job_;
  if (!job) return;
  if (offset < job->frontier()) {
    // Bytes already hashed, queued or being read are written again.
    job->startOver = true;
    job->mark = std::min(job->mark, offset);
    lock.unlock();
    wake_.notify_all();
    room_.notify_all();
    return;
  }
  // Bytes further on are read from the file when the hash gets there; after the end, or while
  // the hash is to start over, the file is read anyway.
  if (job->finishing || job->startOver) return;
  if (offset > job->frontier()) {
    if (offset - job->frontier() <= kMostLag || !holdBackFarWriters_) return;
    // The writer goes on before the worker runs dry: all the parts share the writing thread,
    // so the part the hash waits for moves only while the writer does.
    const auto workerBusy = [&job] {
      std::int64_t left = 0;
      for (const Block& block : job->queue) left += static_cast<std::int64_t>(block.size);
      if (!job->readBlocked) left += std::max<std::int64_t>(0, job->mark - job->frontier());
      return left >= kLowWater;
    };
    job->writerWaiting = true;
    ++job->writerWaits;
    const bool heard = room_.wait_for(lock, mostWriterWait_, [&] {
      // Half the distance, so writer and worker do not hand over at every chunk.
      return quit_ || job_ != job || job->startOver || offset - job->frontier() <= kMostLag / 2 ||
             !workerBusy();
    });
    if (!heard) ++job->writerWaitsCutShort;
    job->writerWaiting = false;
    return;
  }

  const auto queuedBlocks = [&job] { return job->queue.size(); };
  while (!data.empty()) {
    Block* back = job->queue.empty() ? nullptr : &job->queue.back();
    if (back == nullptr || back->size == kChunkSize) {
      if (queuedBlocks() >= kQueueBlocks) {
        // Hold the writer back until the worker has hashed a block.
        job->writerWaiting = true;
        ++job->writerWaits;
        const bool room = room_.wait_for(lock, mostWriterWait_, [&] {
          return quit_ || job_ != job || job->startOver || queuedBlocks() <= kQueueBlocks / 2;
        });
        if (!room) ++job->writerWaitsCutShort;
        job->writerWaiting = false;
        if (!room || quit_ || job_ != job || job->startOver) return;
        if (offset != job->frontier()) return;  // the hash moved on meanwhile
        continue;
      }
      Block block;
      block.offset = offset;
      if (!job->spare.empty()) {
        block.bytes = std::move(job->spare.back());
        job->spare.pop_back();
      } else {
        block.bytes = std::make_unique_for_overwrite<char[]>(kChunkSize);
      }
      job->queue.push_back(std::move(block));
      back = &job->queue.back();
    }
    const std::size_t n = std::min(data.size(), kChunkSize - back->size);
    std::memcpy(back->bytes.get() + back->size, data.data(), n);
    back->size += n;
    offset += static_cast<std::int64_t>(n);
    data.remove_prefix(n);
  }
  const bool wake = workerIdle_;
  lock.unlock();
  if (wake) wake_.notify_all();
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
  room_.notify_all();
}

std::int64_t DownloaderMd5::hashed() const {
  std::lock_guard lock(mutex_);
  return job_ ? job_->hashed : 0;
}

bool DownloaderMd5::hasWork(const Job& job) const {
  if (job.startOver || job.finishing || !job.queue.empty()) return true;
  return job.hashed < job.mark && !job.readBlocked;
}

void DownloaderMd5::run() {
  std::unique_lock lock(mutex_);
  while (!quit_) {
    std::shared_ptr<Job> job = job_;
    if (!job || !hasWork(*job)) {
      // A writer held back while the worker was busy may go on now that it is not.
      if (job && job->writerWaiting) room_.notify_all();
      workerIdle_ = true;
      wake_.wait(lock);
      workerIdle_ = false;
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
    job->dropQueue();
    if (job->writerWaiting) room_.notify_all();
  }
  const bool finishing = job->finishing;
  const std::int64_t from = job->hashed;
  // Handed-over bytes that lie right here are hashed from memory.
  if (!job->queue.empty() && job->queue.front().offset == from) {
    Block block = std::move(job->queue.front());
    job->queue.pop_front();
    if (finishing && job->finalLength >= 0) {
      block.size = static_cast<std::size_t>(
          std::clamp<std::int64_t>(job->finalLength - from, 0, block.end() - from));
    }
    job->reading = block.end();
    if (job->writerWaiting) room_.notify_all();
    lock.unlock();
    job->md5.update(block.bytes.get(), block.size);
    lock.lock();
    job->reading = 0;
    job->spare.push_back(std::move(block.bytes));
    if (job_ != job) return;
    job->hashed = from + static_cast<std::int64_t>(block.size);
    job->fromMemory += static_cast<std::int64_t>(block.size);
    // A write that met the bytes meanwhile has set startOver; the next step sees it.
    return;
  }
  // Queued bytes that do not follow on (the hash started over, or a read fell short) are left
  // to the file; bytes between here and the queue are read from the file first.
  if (!job->queue.empty() && job->queue.front().offset < from) job->dropQueue();
  const std::int64_t gapEnd = job->queue.empty() ? -1 : job->queue.front().offset;
  std::int64_t until = finishing ? job->finalLength : job->mark;
  if (gapEnd >= 0) until = until < 0 ? gapEnd : std::min(until, gapEnd);
  if (!finishing && gapEnd >= 0) until = gapEnd;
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
  if (gapEnd >= 0) {
    lock.lock();
    job->reading = 0;
    if (job_ != job) return;
    job->hashed = from + got;
    // A read that fell short leaves the queue unreachable: read the file on instead.
    if (got == 0 || (from + got < until && got < static_cast<std::int64_t>(kChunkSize))) {
      job->dropQueue();
      if (job->writerWaiting) room_.notify_all();
    }
    return;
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
  if (job->writerWaiting) room_.notify_all();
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
  result.fromMemory = job->fromMemory;
  result.writerWaits = job->writerWaits;
  result.writerWaitsCutShort = job->writerWaitsCutShort;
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
