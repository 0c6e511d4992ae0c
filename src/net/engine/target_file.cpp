/*
 * Wraps a SystemFile opened on the target path with links refused, and passes positioned writes,
 * reads, resizes and flushes on to it, converting the engine's signed 64-bit values to the file's
 * unsigned ones. The constructor opens the path a second time for reading and keeps that handle as
 * the flush handle only when its identity matches the writing handle. Two test hooks change
 * behaviour: failAfter_ caps how many more bytes writeAt lets through, and pretendFree_ replaces
 * the file system's free-space answer.
 */
#include "net/engine/target_file.h"

#include <algorithm>
#include <limits>

namespace kvr {

TargetFile::TargetFile(const std::filesystem::path& path, Mode mode) : path_(path) {
  // A link could send the bytes anywhere; opening a pipe or a device must not block.
  std::error_code error;
  file_ = SystemFile::open(
      path, mode == Mode::CreateTruncate ? FileOpen::kCreateTruncate : FileOpen::kReadWrite, error,
      /*refuseLink=*/true);
  if (!file_.valid()) {
    // Only these two error codes get the ": not a regular file" suffix; every other error keeps
    // only the path.
    const bool opened = error == std::errc::is_a_directory || error == std::errc::invalid_argument;
    throw std::system_error(error, path.string() + (opened ? ": not a regular file" : ""));
  }
  // Opened by name again: only trusted when it is the very file the writes go to.
  SystemFile second = SystemFile::open(path, FileOpen::kRead, error, /*refuseLink=*/true);
  // Both identities must be present and equal; otherwise flushHandle_ stays null and flushes go
  // through this object.
  if (second.valid() && second.identity() && second.identity() == file_.identity()) {
    flushHandle_ = std::make_shared<SystemFile>(std::move(second));
  }
}

TargetFile::~TargetFile() = default;

bool TargetFile::writeAt(std::int64_t offset, std::string_view data, std::error_code& error) {
  // With failAfter_ at 10 and a 25-byte write, the first 10 bytes are written, failAfter_ drops to
  // 0 and the call fails with no_space_on_device. A later call is then allowed 0 bytes.
  if (failAfter_ >= 0) {
    const auto allowed = std::min<std::size_t>(data.size(), static_cast<std::size_t>(failAfter_));
    if (!file_.writeAllAt(static_cast<std::uint64_t>(offset), data.substr(0, allowed), error)) {
      return false;
    }
    failAfter_ -= static_cast<std::int64_t>(allowed);
    if (allowed < data.size()) {
      error = std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    return true;
  }
  return file_.writeAllAt(static_cast<std::uint64_t>(offset), data, error);
}

std::size_t TargetFile::readAt(std::int64_t offset, char* buffer, std::size_t size) const {
  // A failed read returns 0, the same as reading at the end of the file.
  return file_.readAt(static_cast<std::uint64_t>(offset), buffer, size).value_or(0);
}

bool TargetFile::truncate(std::int64_t size, std::error_code& error) {
  return file_.resize(static_cast<std::uint64_t>(size), error);
}

bool TargetFile::flush(std::error_code& error) {
  return file_.flushData(error);
}

std::int64_t TargetFile::size() const {
  // An unknown size reads as 0.
  return static_cast<std::int64_t>(file_.size().value_or(0));
}

std::int64_t TargetFile::allocatedSize() const {
  return static_cast<std::int64_t>(file_.allocatedSize().value_or(0));
}

std::optional<std::int64_t> TargetFile::freeSpace() const {
  if (pretendFree_) return pretendFree_;
  const std::optional<std::uint64_t> free = file_.freeSpace();
  if (!free) return std::nullopt;
  // An unsigned free-space count above int64's maximum is clamped so the cast cannot turn
  // negative.
  const auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(*free, limit));
}

}  // namespace kvr
