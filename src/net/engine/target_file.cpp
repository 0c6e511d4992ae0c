#include "net/engine/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace kvr {

TargetFile::TargetFile(const std::filesystem::path& path, Mode mode) : path_(path) {
  // A link could send the bytes anywhere; opening a pipe or a device must not block.
  int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  if (mode == Mode::CreateTruncate) flags |= O_CREAT | O_TRUNC;
  fd_ = ::open(path.c_str(), flags, 0644);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path.string());
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd_);
    fd_ = -1;
    throw std::system_error(error, std::generic_category(), path.string() + ": not a regular file");
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

TargetFile::~TargetFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool TargetFile::writeAt(std::int64_t offset, std::string_view data, std::error_code& error) {
  while (!data.empty()) {
    std::size_t chunk = data.size();
    if (failAfter_ >= 0) {
      if (failAfter_ == 0) {
        error = std::error_code(ENOSPC, std::generic_category());
        return false;
      }
      chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(failAfter_));
    }
    ssize_t written = ::pwrite(fd_, data.data(), chunk, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      error = std::error_code(errno, std::generic_category());
      return false;
    }
    if (written == 0) {
      error = std::error_code(ENOSPC, std::generic_category());
      return false;
    }
    if (failAfter_ >= 0) failAfter_ -= written;
    offset += written;
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::size_t TargetFile::readAt(std::int64_t offset, char* buffer, std::size_t size) const {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool TargetFile::truncate(std::int64_t size, std::error_code& error) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  return true;
}

bool TargetFile::flush(std::error_code& error) {
  if (::fdatasync(fd_) != 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  return true;
}

std::int64_t TargetFile::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t TargetFile::allocatedSize() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_blocks) * 512;
}

std::optional<std::int64_t> TargetFile::freeSpace() const {
  if (pretendFree_) return pretendFree_;
  struct statvfs fs {};
  if (::fstatvfs(fd_, &fs) != 0) return std::nullopt;
  // Room for an unprivileged writer; a share kept for the administrator is not counted on.
  const auto limit = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  const unsigned long long blocks = fs.f_bavail;
  const unsigned long long size = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  if (size != 0 && blocks > limit / size) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::min(blocks * size, limit));
}

}  // namespace kvr
