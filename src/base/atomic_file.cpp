#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <random>

#include "base/file_descriptor.h"

namespace kvr {
namespace {

std::mutex faultMutex;
AtomicWriteFault faultHook;

std::error_code injectedFault(AtomicWriteStep step, const std::filesystem::path& target) {
  std::lock_guard lock(faultMutex);
  return faultHook ? faultHook(step, target) : std::error_code{};
}

std::error_code lastError() {
  return {errno != 0 ? errno : EIO, std::generic_category()};
}

// A new name beside the target, created exclusively so that no other file is ever reused.
int createTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                               std::to_string(random());
    temporary = target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp");
    // 0666 lets the process umask decide the bits of a new file, as for any file it creates.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // best effort: the rename is done either way
  ::close(fd);
}

}  // namespace

void setAtomicWriteFaultForTesting(AtomicWriteFault fault) {
  std::lock_guard lock(faultMutex);
  faultHook = std::move(fault);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code& error) {
  error.clear();
  const std::filesystem::path& target = path;
  // A symbolic link at the path is replaced itself: its target is never written. The installer
  // runs elevated and writes into folders that others can write too; following a link planted
  // there would let them point its writes at any file.
  struct stat existing {};
  const bool found = ::lstat(target.c_str(), &existing) == 0;
  const bool exists = found && !S_ISLNK(existing.st_mode);
  if (exists && !S_ISREG(existing.st_mode)) {
    error = std::make_error_code(S_ISDIR(existing.st_mode) ? std::errc::is_a_directory
                                                           : std::errc::invalid_argument);
    return false;
  }

  if ((error = injectedFault(AtomicWriteStep::kCreateTemporary, path))) return false;
  std::filesystem::path temporary;
  FileDescriptor fd(createTemporary(target, temporary));
  if (fd.get() < 0) {
    error = lastError();
    return false;
  }
  const auto fail = [&](std::error_code why) {
    error = why;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  };

  if (exists) {
    // Keep the file's permission bits, and its owner where we are allowed to set it.
    if (::fchmod(fd.get(), existing.st_mode & 07777) != 0) return fail(lastError());
    if (::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0) {
      // Not permitted for an ordinary user: the file becomes ours, which is what a rewrite by
      // hand would do too.
    }
  }
  if (!writeAll(fd.get(), bytes)) return fail(lastError());
  if (::fsync(fd.get()) != 0) return fail(lastError());
  if (std::error_code fault = injectedFault(AtomicWriteStep::kBeforeRename, path)) {
    return fail(fault);
  }
  if (!fd.close()) return fail(lastError());
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(lastError());
  syncFolder(target.parent_path());
  return true;
}

std::optional<std::string> readFileLimited(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::error_code& error) {
  error.clear();
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    error = lastError();
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    error = lastError();
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                       : std::errc::invalid_argument);
    return std::nullopt;
  }
  if (static_cast<std::uintmax_t>(info.st_size) > maxBytes) {
    error = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  std::string content;
  content.resize(static_cast<std::size_t>(info.st_size));
  std::size_t used = 0;
  // The file may grow while we read: read to its end, but never more than one byte past the
  // bound, which is enough to tell that it is too large.
  const std::size_t readLimit = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
  for (;;) {
    if (used == content.size()) {
      if (content.size() > maxBytes) {
        error = std::make_error_code(std::errc::file_too_large);
        return std::nullopt;
      }
      content.resize(std::min<std::size_t>(readLimit, content.size() + 4096));
      if (used == content.size()) break;
    }
    const ssize_t n = ::read(fd.get(), content.data() + used, content.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = lastError();
      return std::nullopt;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  content.resize(used);
  return content;
}

std::optional<std::string> readFileLimited(const std::filesystem::path& path,
                                           std::size_t maxBytes) {
  std::error_code ignored;
  return readFileLimited(path, maxBytes, ignored);
}

bool ensureFolder(const std::filesystem::path& folder, std::error_code& error) {
  error.clear();
  if (folder.empty()) return true;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  if (!std::filesystem::is_directory(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

}  // namespace kvr
