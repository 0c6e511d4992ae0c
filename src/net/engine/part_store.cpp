/*
 * Guards the parts' counts and the target file with three mutexes, and runs one saving thread that
 * turns those counts into state files. A write checks its part's authorised request and exact
 * position under fileMutex_, writes, then raises the count and tells the sink of the new prefix.
 * The saver wakes on requestSave, saveState or its interval, and copies the counts under the
 * locks. When a flush handle exists, it flushes without fileMutex_. It writes the state file only
 * if layout_ still matches its copy, and setParts and truncateFile bump layout_ to void copies
 * taken before them.
 */
#include "net/engine/part_store.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/system_file.h"
#include "net/engine/download_state_file.h"
#include "net/engine/stored_bytes_sink.h"
#include "net/engine/target_file.h"

namespace kvr {
namespace {

// Flushes go in 32 MiB ranges, so stopping_ is checked at least once per step.
constexpr std::uint64_t kWriteOutStep = 32u << 20;

}  // namespace

PartStore::PartStore(std::chrono::milliseconds interval) : interval_(interval) {
  // interval_ is initialised before this runs, and saver_ is declared last, so every member
  // runSaver touches already exists.
  saver_ = std::thread([this] { runSaver(); });
}

PartStore::~PartStore() {
  // stopping_ lets a save in the middle of its flush give up, saverStop_ under saverMutex_ ends
  // the wait loop, and join waits for whichever of them the thread reaches.
  stopping_.store(true);
  {
    std::lock_guard lock(saverMutex_);
    saverStop_ = true;
  }
  saverWake_.notify_all();
  saver_.join();
}

std::int64_t PartStore::Part::capacity() const {
  return range.length();
}

void PartStore::setFile(TargetFile* file) {
  std::lock_guard lock(fileMutex_);
  file_ = file;
  // Detaching keeps the handle: a later save still flushes what was written through it.
  if (file != nullptr) flushHandle_ = file->flushHandle();
}

void PartStore::setSink(std::shared_ptr<StoredBytesSink> sink) {
  std::lock_guard lock(fileMutex_);
  sink_ = std::move(sink);
  // -1 matches no real prefix, so the next successful write tells the new sink its prefix.
  toldPrefix_ = -1;
}

bool PartStore::hasFile() const {
  std::lock_guard lock(fileMutex_);
  return file_ != nullptr;
}

void PartStore::setParts(std::int64_t contentLength, bool lengthKnown,
                         const std::vector<PartRange>& ranges,
                         const std::vector<std::int64_t>& counts) {
  // All three locks in the declared order: no state file is being written and no write is running
  // while the parts are replaced.
  std::lock_guard saveLock(saveMutex_);
  std::lock_guard fileLock(fileMutex_);
  std::lock_guard lock(layoutMutex_);
  newLayout();
  parts_.clear();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    Part part;
    part.range = ranges[i];
    if (!lengthKnown) {
      // Open-ended: the part takes what the server sends until it closes.
      part.range.last = true;
      // An end so far away that the part never fills before the server closes, yet still far
      // inside the int64 range.
      part.range.end = std::numeric_limits<std::int64_t>::max() / 2;
    }
    // Counts are clamped to 0..capacity, and a missing count starts the part empty. Example: a
    // part of capacity 25000 given 30000 holds 25000.
    part.count = i < counts.size() ? std::clamp<std::int64_t>(counts[i], 0, part.capacity()) : 0;
    parts_.push_back(part);
  }
  contentLength_ = contentLength;
  lengthKnown_ = lengthKnown;
  toldPrefix_ = -1;
}

void PartStore::clearParts() {
  setParts(0, true, {}, {});
}

void PartStore::setStateInfo(StateInfo info) {
  std::lock_guard lock(layoutMutex_);
  info_ = std::move(info);
}

void PartStore::setNoStateFile(bool noStateFile) {
  std::lock_guard lock(layoutMutex_);
  info_.noStateFile = noStateFile;
}

void PartStore::newLayout() {
  // A save whose counts were taken before this point writes nothing.
  ++layout_;
}

bool PartStore::validPart(int part) const {
  return part >= 0 && static_cast<std::size_t>(part) < parts_.size();
}

// fileMutex_ is taken first, so a write already in progress for the old request finishes before
// the new id takes effect; the old request's later writes are refused.
void PartStore::authorise(int part, std::uint64_t request) {
  std::lock_guard fileLock(fileMutex_);
  std::lock_guard lock(layoutMutex_);
  if (validPart(part)) parts_[static_cast<std::size_t>(part)].request = request;
}

void PartStore::revokeAll() {
  std::lock_guard fileLock(fileMutex_);
  std::lock_guard lock(layoutMutex_);
  for (Part& part : parts_) part.request = 0;
}

PartStore::WriteResult PartStore::write(int part, std::uint64_t request, std::int64_t offset,
                                        std::string_view data, std::size_t& stored,
                                        std::error_code& error) {
  stored = 0;
  // Held across the write: the layout and the authorisations cannot change under it.
  std::lock_guard fileLock(fileMutex_);
  std::int64_t room = 0;
  {
    std::lock_guard lock(layoutMutex_);
    if (!validPart(part)) return WriteResult::kRefused;
    const Part& target = parts_[static_cast<std::size_t>(part)];
    if (request == 0 || target.request != request) return WriteResult::kRefused;
    // Only a write at exactly start + count is accepted, so stored bytes never overlap or leave
    // gaps; a resumed request must send from where the count stands.
    if (offset != target.range.start + target.count) return WriteResult::kRefused;
    room = target.capacity() - target.count;
  }
  // Checked after the part tests, so a stray request is reported as refused even when no file is
  // attached.
  if (file_ == nullptr) return WriteResult::kNoFile;
  if (room <= 0) return WriteResult::kPartFull;
  // Example: room 100 and 250 bytes of data: 100 are written, stored is 100 and kPartFull is
  // returned.
  const std::size_t fitting = static_cast<std::size_t>(
      std::min<std::int64_t>(room, static_cast<std::int64_t>(data.size())));
  const bool written = file_->writeAt(offset, data.substr(0, fitting), error);
  // fileMutex_ is still held, so the sink hears of writes in the order they reach the file.
  if (sink_) {
    if (written) {
      sink_->stored(offset, data.substr(0, fitting));
    } else {
      sink_->changed(offset);
    }
  }
  std::int64_t prefix = 0;
  {
    std::lock_guard lock(layoutMutex_);
    // Noted once the bytes are in the file, even after a failed write, which may have changed
    // some of them.
    lowestWrite_ = std::min(lowestWrite_, offset);
    if (!written) return WriteResult::kFailed;
    parts_[static_cast<std::size_t>(part)].count += static_cast<std::int64_t>(fitting);
    // The prefix is taken under layoutMutex_ and told after it is released; toldPrefix_ is guarded
    // by fileMutex_, which is still held.
    if (sink_) prefix = prefixLocked();
  }
  // Told right away, so a hash that follows the prefix never waits for someone to ask.
  if (sink_ && prefix != toldPrefix_) {
    toldPrefix_ = prefix;
    sink_->prefixStored(prefix);
  }
  stored = fitting;
  return fitting < data.size() ? WriteResult::kPartFull : WriteResult::kStored;
}

bool PartStore::restartPart(int part, std::uint64_t request) {
  std::lock_guard fileLock(fileMutex_);
  std::lock_guard lock(layoutMutex_);
  if (!validPart(part) || request == 0) return false;
  Part& target = parts_[static_cast<std::size_t>(part)];
  // Only the part's current request may reset it; the bytes already in the file stay until they
  // are overwritten.
  if (target.request != request) return false;
  target.count = 0;
  return true;
}

int PartStore::partCount() const {
  std::lock_guard lock(layoutMutex_);
  return static_cast<int>(parts_.size());
}

std::int64_t PartStore::count(int part) const {
  std::lock_guard lock(layoutMutex_);
  return validPart(part) ? parts_[static_cast<std::size_t>(part)].count : 0;
}

std::int64_t PartStore::totalCount() const {
  std::lock_guard lock(layoutMutex_);
  std::int64_t total = 0;
  for (const Part& part : parts_) total += part.count;
  return total;
}

bool PartStore::partDone(int part) const {
  std::lock_guard lock(layoutMutex_);
  if (!validPart(part)) return false;
  const Part& target = parts_[static_cast<std::size_t>(part)];
  return target.count >= target.capacity();
}

std::int64_t PartStore::contiguousPrefix() const {
  std::lock_guard lock(layoutMutex_);
  return prefixLocked();
}

// Sums counts up to and including the first incomplete part. Example: capacities 100, 100, 100
// with counts 100, 40, 100 give 140; the third part's bytes do not count.
std::int64_t PartStore::prefixLocked() const {
  std::int64_t prefix = 0;
  for (const Part& part : parts_) {
    prefix += part.count;
    if (part.count < part.capacity()) break;
  }
  return prefix;
}

std::int64_t PartStore::takeLowestWrite() {
  std::lock_guard lock(layoutMutex_);
  // Resets to kNoWrite, so each write is reported to one caller only.
  return std::exchange(lowestWrite_, kNoWrite);
}

bool PartStore::truncateFile(std::error_code& error) {
  std::lock_guard saveLock(saveMutex_);
  std::lock_guard fileLock(fileMutex_);
  {
    std::lock_guard lock(layoutMutex_);
    // The layout changes before the file is cut, so a save whose counts were already taken writes
    // nothing for bytes about to vanish.
    newLayout();
  }
  if (file_ == nullptr) return true;
  const bool truncated = file_->truncate(0, error);
  // The sink hears of the change even when the truncation failed, since part of the file may
  // already be gone.
  if (sink_) sink_->changed(0);
  std::lock_guard lock(layoutMutex_);
  lowestWrite_ = 0;  // whatever was read of the file is gone
  return truncated;
}

void PartStore::setBeforeFlushHook(std::function<void()> hook) {
  std::lock_guard lock(saverMutex_);
  beforeFlush_ = std::move(hook);
}

void PartStore::requestSave() {
  {
    std::lock_guard lock(saverMutex_);
    // Only requested_ moves; completed_ and the result are left for saveState's callers.
    ++requested_;
  }
  saverWake_.notify_all();
}

bool PartStore::saveState(std::string& problem) {
  std::unique_lock lock(saverMutex_);
  // The saver sets completed_ to the requested_ it saw when it began, so one save can answer
  // several tickets; a ticket still undone when the saver stops ends the wait with a failure.
  const std::uint64_t ticket = ++requested_;
  saverWake_.notify_all();
  saverDone_.wait(lock, [&] { return completed_ >= ticket || saverStop_; });
  if (completed_ < ticket) {
    problem = "the state is no longer saved";
    return false;
  }
  problem = lastProblem_;
  return lastSaved_;
}

void PartStore::runSaver() {
  auto nextPeriodic = std::chrono::steady_clock::now() + interval_;
  std::unique_lock lock(saverMutex_);
  for (;;) {
    // A wake with nothing asked is a periodic one; with interval 0 the saver sleeps until asked or
    // stopped.
    const auto asked = [&] { return saverStop_ || requested_ > completed_; };
    if (interval_.count() > 0) {
      saverWake_.wait_until(lock, nextPeriodic, asked);
    } else {
      saverWake_.wait(lock, asked);
    }
    if (saverStop_) break;
    const std::uint64_t target = requested_;
    const bool periodic = target == completed_;
    // A wait that ended before nextPeriodic with nothing asked is not yet a periodic save, so it
    // loops back.
    if (periodic && (interval_.count() <= 0 || std::chrono::steady_clock::now() < nextPeriodic)) {
      continue;
    }
    // saverMutex_ is released during the save, so requests can be queued meanwhile; they raise
    // requested_ past target and are served in the next round.
    lock.unlock();
    std::string problem;
    // A periodic save only records new data; an asked-for one always writes.
    const bool saved = saveNow(/*onlyWhenChanged=*/periodic, problem);
    nextPeriodic = std::chrono::steady_clock::now() + interval_;
    lock.lock();
    // Periodic saves leave completed_ alone, so no caller of saveState takes one for its own.
    if (!periodic) {
      completed_ = target;
      lastSaved_ = saved;
      lastProblem_ = problem;
      saverDone_.notify_all();
    }
  }
  // Nobody waits any longer for what was asked and not begun.
  completed_ = requested_;
  saverDone_.notify_all();
}

bool PartStore::saveNow(bool onlyWhenChanged, std::string& problem) {
  DownloadState state;
  std::filesystem::path path;
  std::uint64_t layout = 0;
  std::shared_ptr<SystemFile> handle;
  bool attached = false;
  {
    std::lock_guard fileLock(fileMutex_);
    handle = flushHandle_;
    attached = file_ != nullptr;
    std::lock_guard lock(layoutMutex_);
    // Nothing to record yet: an earlier, good state file must stay as it is.
    if (parts_.empty() || !lengthKnown_ || info_.noStateFile || info_.stateFile.empty()) {
      return true;
    }
    // Every count taken here moved only after its bytes were written.
    path = info_.stateFile;
    layout = layout_;
    state.Url = info_.url;
    state.DownloadConfigMD5 = info_.downloadConfigMd5;
    state.validators = info_.validators;
    state.ContentLength = contentLength_;
    for (const Part& part : parts_) {
      state.parts.push_back(DownloadStatePart{part.range, part.count, info_.url});
    }
  }
  // A periodic save with the same layout and downloaded size as the last state written leaves the
  // file alone.
  if (onlyWhenChanged) {
    std::lock_guard saveLock(saveMutex_);
    if (savedLayout_ == layout && savedTotal_ == state.downloadedSize()) return true;
  }
  std::function<void()> hook;
  {
    std::lock_guard lock(saverMutex_);
    hook = beforeFlush_;
  }
  // The hook runs outside every lock, after the counts are copied.
  if (hook) hook();
  // The flush covers every byte written before it began, so every byte the counts claim.
  std::error_code error;
  if (handle != nullptr) {
    // In steps, so that a store going away need not wait for a long flush to end.
    const std::uint64_t size = handle->size().value_or(0);
    for (std::uint64_t at = 0; at < size; at += kWriteOutStep) {
      if (stopping_.load()) {
        problem = "the save was abandoned";
        return false;
      }
      // A failed step ends the stepping; flushData still runs and decides the result.
      if (!handle->writeOutRange(at, std::min(kWriteOutStep, size - at), error)) break;
    }
    if (!handle->flushData(error)) {
      problem = "cannot flush the target file: " + error.message();
      return false;
    }
  } else if (attached) {
    std::lock_guard fileLock(fileMutex_);
    if (file_ != nullptr && !file_->flush(error)) {
      problem = "cannot flush the target file: " + error.message();
      return false;
    }
  }
  // saveMutex_ stays held from the layout check to the record, so setParts or truncateFile cannot
  // slip between the check and the state file write.
  std::lock_guard saveLock(saveMutex_);
  {
    std::lock_guard lock(layoutMutex_);
    // The layout was replaced or the file emptied meanwhile: these counts describe nothing.
    if (layout_ != layout) return true;
  }
  if (!WriteDownloadStateFile(path, state, error)) {
    problem = "cannot write " + path.string() + ": " + error.message();
    return false;
  }
  // Recorded only after a successful write, so a failed one is retried even by a periodic save
  // with nothing new.
  savedTotal_ = state.downloadedSize();
  savedLayout_ = layout;
  return true;
}

}  // namespace kvr
