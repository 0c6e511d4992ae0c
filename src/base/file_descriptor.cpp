/*
 * Closes descriptors on scope exit, and loops raw write and pread calls until a whole buffer has
 * moved or an error stops them.
 */
#include "base/file_descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace kvr {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileDescriptor::close() {
  const int fd = fd_;
  // Marked empty before closing, so the destructor never closes the same number again, even when
  // close fails.
  fd_ = -1;
  return ::close(fd) == 0;
}

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool readExactlyAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the file position unchanged; a result of 0 means end of file and counts as a
    // short read.
    const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace kvr
