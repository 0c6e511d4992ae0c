// Files on POSIX systems.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "base/system_file.h"

namespace kvr {
namespace {

// Falls back to EIO when errno is 0, so a failure never yields an error_code that compares equal
// to success.
std::error_code lastError() {
  return {errno != 0 ? errno : EIO, std::generic_category()};
}

// The handle holds a POSIX descriptor, and -1 marks no file.
int fdOf(std::intptr_t handle) {
  return static_cast<int>(handle);
}

// kCreateNew uses O_EXCL, so it fails when anything, a link included, already has the name. kWrite
// leaves out O_TRUNC, so existing content stays.
int openFlags(FileOpen mode) {
  switch (mode) {
    case FileOpen::kRead:
      return O_RDONLY;
    case FileOpen::kReadWrite:
      return O_RDWR;
    case FileOpen::kCreateTruncate:
      return O_RDWR | O_CREAT | O_TRUNC;
    case FileOpen::kCreateNew:
      return O_WRONLY | O_CREAT | O_EXCL;
    case FileOpen::kWrite:
      return O_WRONLY | O_CREAT;
    case FileOpen::kAppend:
      return O_RDWR | O_CREAT | O_APPEND;
  }
  // Reached only for a value outside the listed enumerators.
  return O_RDONLY;
}

}  // namespace

PathKind pathKindOf(const std::filesystem::path& path) {
  struct stat info {};
  // lstat reports a link itself rather than its target. Any failure, such as a missing path or a
  // denied search, counts as kNone.
  if (::lstat(path.c_str(), &info) != 0) return PathKind::kNone;
  if (S_ISLNK(info.st_mode)) return PathKind::kLink;
  if (S_ISREG(info.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(info.st_mode)) return PathKind::kDirectory;
  return PathKind::kOther;
}

std::optional<FileIdentity> regularFileIdentityOf(const std::filesystem::path& path) {
  struct stat info {};
  // A link, even one leading to a regular file, gives nullopt, because lstat does not follow it.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

SystemFile SystemFile::open(const std::filesystem::path& path, FileOpen mode,
                            std::error_code& error, bool refuseLink) {
  // Cleared first, so a successful open leaves no stale error from the caller.
  error.clear();
  // O_NONBLOCK: opening a pipe or a device planted in the file's place must not hang.
  int flags = openFlags(mode) | O_CLOEXEC | O_NONBLOCK;
  // With O_NOFOLLOW, the open fails when the final component of the path is a symbolic link.
  if (refuseLink) flags |= O_NOFOLLOW;
  // 0666 lets the process umask decide the bits of a new file, as for any file it creates.
  SystemFile file(::open(path.c_str(), flags, 0666));
  if (!file.valid()) {
    error = lastError();
    return {};
  }
  struct stat info {};
  // The check runs on the opened descriptor rather than the path, so the type tested is the type
  // of the file actually opened. Each early return closes that descriptor in the destructor of
  // file.
  if (::fstat(fdOf(file.handle_), &info) != 0) {
    error = lastError();
    return {};
  }
  if (!S_ISREG(info.st_mode)) {
    // A folder reports is_a_directory. A pipe, a device or a socket reports invalid_argument.
    error = std::make_error_code(S_ISDIR(info.st_mode) ? std::errc::is_a_directory
                                                       : std::errc::invalid_argument);
    return {};
  }
  ::fcntl(fdOf(file.handle_), F_SETFL, ::fcntl(fdOf(file.handle_), F_GETFL) & ~O_NONBLOCK);
  return file;
}

std::optional<std::uint64_t> SystemFile::size() const {
  struct stat info {};
  if (::fstat(fdOf(handle_), &info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::uint64_t> SystemFile::allocatedSize() const {
  struct stat info {};
  if (::fstat(fdOf(handle_), &info) != 0) return std::nullopt;
  // st_blocks is counted here in 512-byte units, so a sparse file can report less than size().
  return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

std::optional<std::uint64_t> SystemFile::freeSpace() const {
  struct statvfs fs {};
  if (::fstatvfs(fdOf(handle_), &fs) != 0) return std::nullopt;
  // Room for an unprivileged writer; a share kept for the administrator is not counted on.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t blocks = fs.f_bavail;
  const std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  // Clamps instead of wrapping. With 2^40 free blocks of 2^25 bytes, limit / unit is 2^39, which
  // is less than 2^40, so the maximum is returned. A unit of 0 gives 0.
  if (unit != 0 && blocks > limit / unit) return limit;
  return blocks * unit;
}

std::optional<FileIdentity> SystemFile::identity() const {
  struct stat info {};
  if (::fstat(fdOf(handle_), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<std::size_t> SystemFile::read(void* buffer, std::size_t size) {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  // Loops because read may return fewer bytes than asked. An interrupted call is retried, and 0
  // means end of file, so the count can fall short there.
  while (done < size) {
    const ssize_t got = ::read(fdOf(handle_), out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::optional<std::size_t> SystemFile::readAt(std::uint64_t offset, void* buffer,
                                              std::size_t size) const {
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    // The offset advances with done, and the file position is left untouched.
    const ssize_t got =
        ::pread(fdOf(handle_), out + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool SystemFile::readExactlyAt(std::uint64_t offset, void* buffer, std::size_t size) const {
  const std::optional<std::size_t> got = readAt(offset, buffer, size);
  // A read that stops at end of file counts as failure, not only a read error.
  return got && *got == size;
}

bool SystemFile::writeAll(std::string_view bytes, std::error_code& error) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fdOf(handle_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that stores nothing without an error is reported as no_space_on_device, so the loop
    // cannot spin forever.
    if (n <= 0) {
      error = n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SystemFile::writeAllAt(std::uint64_t offset, std::string_view bytes, std::error_code& error) {
  while (!bytes.empty()) {
    const ssize_t n =
        ::pwrite(fdOf(handle_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
      return false;
    }
    // Advances the offset by what was written, so a partial write resumes right after it.
    offset += static_cast<std::uint64_t>(n);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SystemFile::resize(std::uint64_t size, std::error_code& error) {
  // Grows the file with zero bytes or cuts it to size.
  if (::ftruncate(fdOf(handle_), static_cast<off_t>(size)) == 0) return true;
  error = lastError();
  return false;
}

bool SystemFile::flushData(std::error_code& error) {
  if (::fdatasync(fdOf(handle_)) == 0) return true;
  error = lastError();
  return false;
}

bool SystemFile::writeOutRange(std::uint64_t offset, std::uint64_t length, std::error_code& error) {
#ifdef __linux__
  const unsigned flags =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  // Waits for earlier writeback of the range, starts the write, then waits for it. A length of 0
  // reaches to the end of the file.
  if (::sync_file_range(fdOf(handle_), static_cast<off_t>(offset), static_cast<off_t>(length),
                        flags) == 0) {
    return true;
  }
  error = lastError();
  return false;
#else
  (void)offset;
  (void)length;
  // Without sync_file_range, the whole file's data is flushed, which covers the range.
  return flushData(error);
#endif
}

bool SystemFile::flushAll(std::error_code& error) {
  if (::fsync(fdOf(handle_)) == 0) return true;
  error = lastError();
  return false;
}

bool SystemFile::copyAccessFrom(const std::filesystem::path& path, std::error_code& error) {
  struct stat existing {};
  // When nothing regular is at path, there is nothing to copy, and the call succeeds.
  if (::lstat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return true;
  // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  if (::fchmod(fdOf(handle_), existing.st_mode & 07777) != 0) {
    error = lastError();
    return false;
  }
  if (::fchown(fdOf(handle_), existing.st_uid, existing.st_gid) != 0) {
    // Not permitted for an ordinary user: the file becomes ours, which is what a rewrite by hand
    // would do too.
  }
  return true;
}

bool SystemFile::close(std::error_code& error) {
  const int fd = fdOf(handle_);
  // Reset before closing, so the destructor never passes the number to close a second time, even
  // when this close fails.
  handle_ = -1;
  if (fd < 0 || ::close(fd) == 0) return true;
  error = lastError();
  return false;
}

bool flushFolder(const std::filesystem::path& folder, std::error_code& error) {
  // An empty folder means the current one, as parent_path() gives for a bare name such as "a.ini".
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = lastError();
    // Closes only a descriptor that opened, after errno has been captured.
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    error = lastError();
    return false;
  }
  // Best effort: the rename is done either way, and a reader sees the new file.
  std::error_code ignored;
  // Flushes the parent folder, so the new name itself reaches the disk.
  flushFolder(to.parent_path(), ignored);
  return true;
}

bool removeFile(const std::filesystem::path& path, std::error_code& error) {
  // unlink frees the name at once. A missing file fails with ENOENT.
  if (::unlink(path.c_str()) == 0) return true;
  error = lastError();
  return false;
}

std::optional<MappedFileView> MappedFileView::map(const SystemFile& file, std::uint64_t offset,
                                                  std::size_t length) {
  // mmap refuses a zero length, so an empty request gets an empty view that owns nothing.
  if (length == 0) return MappedFileView(nullptr, 0);
  // offset must be a multiple of the page size, or mmap fails and nullopt is returned.
  void* view = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fdOf(file.handle_),
                      static_cast<off_t>(offset));
  if (view == MAP_FAILED) return std::nullopt;
  ::madvise(view, length, MADV_SEQUENTIAL);
  return MappedFileView(static_cast<const std::uint8_t*>(view), length);
}

std::size_t MappedFileView::mappingGranularity() {
  const long page = ::sysconf(_SC_PAGESIZE);
  // sysconf returns -1 when the size is unknown, and 4096 is used then.
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

MappedFileView::~MappedFileView() {
  // data_ is null for an empty view or a moved-from one, so only real mappings are unmapped.
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

unsigned currentProcessId() {
  return static_cast<unsigned>(::getpid());
}

}  // namespace kvr
