#include "package/zlb_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "package/zlb_format.h"

namespace kvr {

ZlbInputFile::ZlbInputFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw EZLBError(zlb::kErrNotFound);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd_ >= 0) ::close(fd_);
    throw EZLBError("Unable to open archive " + path.string());
  }
  size_ = info.st_size;
}

ZlbInputFile::~ZlbInputFile() {
  ::close(fd_);
}

void ZlbInputFile::readAt(int64_t position, uint8_t* buffer, size_t size) const {
  while (size > 0) {
    ssize_t got = ::pread(fd_, buffer, size, off_t(position));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw EZLBError(zlb::kErrCorrupted, ZlbFailure::Damaged);
    buffer += got;
    position += got;
    size -= size_t(got);
  }
}

size_t ZlbRangeSource::read(uint8_t* buffer, size_t size) {
  int64_t left = end_ - position_;
  if (left <= 0) return 0;
  size_t take = size_t(std::min<int64_t>(left, int64_t(size)));
  file_.readAt(position_, buffer, take);
  position_ += int64_t(take);
  return take;
}

}  // namespace kvr
