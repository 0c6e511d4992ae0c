/*
 * Turns a mutex name into a lock file name and takes an exclusive, non-waiting flock on that file
 * in the given folder. The returned FlockMutex owns the descriptor, and destroying it closes the
 * descriptor and drops the lock. Any failure to open or lock gives nullptr.
 */
#include "platform/posix/named_mutex_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>

namespace kvr {

namespace {

class FlockMutex final : public NamedMutex {
 public:
  explicit FlockMutex(int fd) : fd_(fd) {}
  ~FlockMutex() override { close(fd_); }  // closing the descriptor releases the lock

 private:
  int fd_;
};

}  // namespace

std::string mutexFileName(const std::string& name) {
  std::string file;
  for (unsigned char c : name) {
    // A dot stays only after something has been written, so a leading dot is escaped and no name
    // yields a hidden file, "." or "..".
    if (std::isalnum(c) || c == '-' || c == '_' || (c == '.' && !file.empty())) {
      file += static_cast<char>(c);
    } else {
      char escaped[4];
      // Four bytes hold "%XX" plus the terminator, e.g. '\' becomes "%5C".
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      file += escaped;
    }
  }
  return file + ".lock";
}

std::unique_ptr<NamedMutex> acquirePosixNamedMutex(const std::filesystem::path& folder,
                                                   const std::string& name) {
  std::error_code error;
  // A failure here is ignored; the open below then fails and reports it.
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = folder / mutexFileName(name);
  // Close-on-exec: a child we start must not keep our mutex alive after we end.
  int fd;
  do {
    fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<FlockMutex>(fd);
}

}  // namespace kvr
