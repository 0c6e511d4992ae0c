#include "net/engine/part_store.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "net/engine/download_state_file.h"
#include "net/engine/target_file.h"

namespace kvr {

std::int64_t PartStore::Part::capacity() const {
  return range.length();
}

void PartStore::setFile(TargetFile* file) {
  std::lock_guard lock(fileMutex_);
  file_ = file;
}

bool PartStore::hasFile() const {
  std::lock_guard lock(fileMutex_);
  return file_ != nullptr;
}

void PartStore::setParts(std::int64_t contentLength, bool lengthKnown,
                         const std::vector<PartRange>& ranges,
                         const std::vector<std::int64_t>& counts) {
  std::lock_guard fileLock(fileMutex_);
  std::lock_guard lock(layoutMutex_);
  parts_.clear();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    Part part;
    part.range = ranges[i];
    if (!lengthKnown) {
      // Open-ended: the part takes what the server sends until it closes.
      part.range.last = true;
      part.range.end = std::numeric_limits<std::int64_t>::max() / 2;
    }
    part.count = i < counts.size() ? std::clamp<std::int64_t>(counts[i], 0, part.capacity()) : 0;
    parts_.push_back(part);
  }
  contentLength_ = contentLength;
  lengthKnown_ = lengthKnown;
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

bool PartStore::validPart(int part) const {
  return part >= 0 && static_cast<std::size_t>(part) < parts_.size();
}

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
    if (offset != target.range.start + target.count) return WriteResult::kRefused;
    room = target.capacity() - target.count;
  }
  if (file_ == nullptr) return WriteResult::kNoFile;
  if (room <= 0) return WriteResult::kPartFull;
  const std::size_t fitting = static_cast<std::size_t>(
      std::min<std::int64_t>(room, static_cast<std::int64_t>(data.size())));
  const bool written = file_->writeAt(offset, data.substr(0, fitting), error);
  {
    std::lock_guard lock(layoutMutex_);
    // Noted once the bytes are in the file, even after a failed write, which may have changed
    // some of them.
    lowestWrite_ = std::min(lowestWrite_, offset);
    if (!written) return WriteResult::kFailed;
    parts_[static_cast<std::size_t>(part)].count += static_cast<std::int64_t>(fitting);
  }
  stored = fitting;
  return fitting < data.size() ? WriteResult::kPartFull : WriteResult::kStored;
}

bool PartStore::restartPart(int part, std::uint64_t request) {
  std::lock_guard fileLock(fileMutex_);
  std::lock_guard lock(layoutMutex_);
  if (!validPart(part) || request == 0) return false;
  Part& target = parts_[static_cast<std::size_t>(part)];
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
  std::int64_t prefix = 0;
  for (const Part& part : parts_) {
    prefix += part.count;
    if (part.count < part.capacity()) break;
  }
  return prefix;
}

std::int64_t PartStore::takeLowestWrite() {
  std::lock_guard lock(layoutMutex_);
  return std::exchange(lowestWrite_, kNoWrite);
}

bool PartStore::truncateFile(std::error_code& error) {
  std::lock_guard fileLock(fileMutex_);
  if (file_ == nullptr) return true;
  const bool truncated = file_->truncate(0, error);
  std::lock_guard lock(layoutMutex_);
  lowestWrite_ = 0;  // whatever was read of the file is gone
  return truncated;
}

bool PartStore::saveState(std::string& problem) {
  std::lock_guard saveLock(saveMutex_);
  DownloadState state;
  std::filesystem::path path;
  {
    std::lock_guard fileLock(fileMutex_);
    {
      std::lock_guard lock(layoutMutex_);
      // Nothing to record yet: an earlier, good state file must stay as it is.
      if (parts_.empty() || !lengthKnown_ || info_.noStateFile || info_.stateFile.empty()) {
        return true;
      }
      path = info_.stateFile;
      state.Url = info_.url;
      state.DownloadConfigMD5 = info_.downloadConfigMd5;
      state.validators = info_.validators;
      state.ContentLength = contentLength_;
      for (const Part& part : parts_) {
        state.parts.push_back(DownloadStatePart{part.range, part.count, info_.url});
      }
    }
    // The counts were taken with every write finished; once flushed, they are on disk.
    std::error_code error;
    if (file_ != nullptr && !file_->flush(error)) {
      problem = "cannot flush the target file: " + error.message();
      return false;
    }
  }
  std::error_code error;
  if (!WriteDownloadStateFile(path, state, error)) {
    problem = "cannot write " + path.string() + ": " + error.message();
    return false;
  }
  savedTotal_ = state.downloadedSize();
  lastSave_ = std::chrono::steady_clock::now();
  return true;
}

void PartStore::saveStateIfDue(std::chrono::steady_clock::time_point now,
                               std::chrono::steady_clock::duration interval) {
  std::int64_t saved = 0;
  {
    std::lock_guard saveLock(saveMutex_);
    if (now - lastSave_ < interval) return;
    saved = savedTotal_;
  }
  if (totalCount() == saved) return;
  std::string problem;
  saveState(problem);
}

}  // namespace kvr
