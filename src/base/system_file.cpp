#include "base/system_file.h"

#include <utility>

namespace kvr {

// What every system's file shares: ownership of the handle, and reading an exact amount.
// Opening, closing and the reads themselves are the system's own (base/posix/, base/win32/).

SystemFile::~SystemFile() {
  std::error_code ignored;
  close(ignored);
}

SystemFile::SystemFile(SystemFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

SystemFile& SystemFile::operator=(SystemFile&& other) noexcept {
  if (this != &other) {
    std::error_code ignored;
    close(ignored);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

bool SystemFile::readExactlyAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  const std::optional<std::size_t> got = readAt(offset, buffer, size);
  return got && *got == size;
}

MappedFileView::MappedFileView(MappedFileView&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

}  // namespace kvr
