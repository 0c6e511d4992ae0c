// Read-only access to an archive file by absolute position, and a source over a byte range of
// it, so that no entry can read outside the area its record is allowed.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/system_file.h"
#include "package/zlb_stream.h"

namespace kvr {

class ZlbInputFile {
 public:
  // Raises "Archive file not found" or "Unable to open archive <path>".
  explicit ZlbInputFile(const std::filesystem::path& path);
  ~ZlbInputFile();
  ZlbInputFile(const ZlbInputFile&) = delete;
  ZlbInputFile& operator=(const ZlbInputFile&) = delete;

  int64_t size() const { return size_; }
  // Reads exactly size bytes at position; a short read raises EZLBError.
  void readAt(int64_t position, uint8_t* buffer, size_t size) const;

 private:
  SystemFile file_;
  int64_t size_ = 0;
};

class ZlbRangeSource final : public ZlbSource {
 public:
  ZlbRangeSource(const ZlbInputFile& file, int64_t begin, int64_t end)
      : file_(file), position_(begin), end_(end) {}
  size_t read(uint8_t* buffer, size_t size) override;

 private:
  const ZlbInputFile& file_;
  int64_t position_;
  int64_t end_;
};

}  // namespace kvr
