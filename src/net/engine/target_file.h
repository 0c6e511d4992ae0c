// The download's target file: positioned writes at 64-bit offsets from any thread, truncation,
// flush. Errors are reported, never swallowed, so a failed write can fail the download. Only a
// regular file is a target: a folder, a device or a symbolic link under the name is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/system_file.h"

namespace kvr {

class TargetFile {
 public:
  enum class Mode { OpenExisting, CreateTruncate };

  // Throws std::system_error when the file cannot be opened or created, or is no regular file.
  TargetFile(const std::filesystem::path& path, Mode mode);
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // Writes all of data at offset; false (with error) on a short or failed write.
  bool writeAt(std::int64_t offset, std::string_view data, std::error_code& error);
  // Reads up to size bytes at offset; returns the count read (0 at the end or on error).
  std::size_t readAt(std::int64_t offset, char* buffer, std::size_t size) const;
  bool truncate(std::int64_t size, std::error_code& error);
  bool flush(std::error_code& error);  // data reaches the disk before a state file claims it
  // A second handle on the same file, only for flushing it from another thread while writes
  // go on through this one, and it stays valid after this object is gone. Null when the file
  // could not be opened again as the same file (then flush here).
  std::shared_ptr<SystemFile> flushHandle() const { return flushHandle_; }
  std::int64_t size() const;
  // Bytes of the disk the file takes (less than size for a file with holes).
  std::int64_t allocatedSize() const;
  // Bytes its file system still has room for; nullopt when that cannot be told.
  std::optional<std::int64_t> freeSpace() const;
  const std::filesystem::path& path() const { return path_; }

  // Test hook: writes fail with ENOSPC once this many more bytes have been written (-1: never).
  void failWritesAfter(std::int64_t bytes) { failAfter_ = bytes; }
  // Test hook: freeSpace reports this in place of the file system's answer.
  void pretendFreeSpace(std::optional<std::int64_t> bytes) { pretendFree_ = bytes; }

 private:
  std::filesystem::path path_;
  SystemFile file_;
  std::shared_ptr<SystemFile> flushHandle_;
  std::int64_t failAfter_ = -1;
  std::optional<std::int64_t> pretendFree_;
};

}  // namespace kvr
