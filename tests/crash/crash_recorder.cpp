// The recorder: a library preloaded into a program under test (LD_PRELOAD) that records every
// change the program makes below one folder, as the system calls reach the C library: the
// program's own files, and SQLite's, which reaches the disk without the file face of base/.
// Each call runs under one lock and is recorded once it has returned, so the record's order is
// the order in which the changes took effect. Descriptors copied with dup are not followed; the
// programs recorded write through the descriptors they opened.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "crash_record_format.h"

namespace {

using kvr::crash::EventHead;
using kvr::crash::EventType;

// One descriptor the recorder follows, kept in Recorder::files under its number from a successful
// open until close. The inode, read by fstat at open, ties later writes, truncations and flushes
// to a file in the record, whatever name it has by then.
struct Tracked {
  bool folder = false;
  // Set from O_APPEND at open: write then records the file's size at the call as the offset, since
  // the descriptor's position says nothing about where appended bytes land.
  bool append = false;
  std::uint64_t inode = 0;
  std::string name;  // below the root; "" is the root itself
};

// The calls of the C library that the recorder stands in front of.
struct Real {
  int (*open)(const char*, int, ...) = nullptr;
  int (*openat)(int, const char*, int, ...) = nullptr;
  ssize_t (*write)(int, const void*, size_t) = nullptr;
  ssize_t (*pwrite)(int, const void*, size_t, off_t) = nullptr;
  ssize_t (*writev)(int, const struct iovec*, int) = nullptr;
  int (*ftruncate)(int, off_t) = nullptr;
  int (*fsync)(int) = nullptr;
  int (*fdatasync)(int) = nullptr;
  int (*close)(int) = nullptr;
  int (*renameat2)(int, const char*, int, const char*, unsigned) = nullptr;
  int (*unlinkat)(int, const char*, int) = nullptr;
  int (*mkdirat)(int, const char*, mode_t) = nullptr;
};

// dlsym returns a void pointer; the cast to the member's own function pointer type lets one
// template fill every member of Real. A name the lookup cannot find leaves the member null.
template <typename F>
void resolve(F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Resolved once, on first use, by a function-local static, whose initialisation C++ runs only once
// even when several threads call in together.
Real& real() {
  static Real calls = [] {
    Real r;
    resolve(r.open, "open");
    resolve(r.openat, "openat");
    resolve(r.write, "write");
    resolve(r.pwrite, "pwrite");
    resolve(r.writev, "writev");
    resolve(r.ftruncate, "ftruncate");
    resolve(r.fsync, "fsync");
    resolve(r.fdatasync, "fdatasync");
    resolve(r.close, "close");
    resolve(r.renameat2, "renameat2");
    resolve(r.unlinkat, "unlinkat");
    resolve(r.mkdirat, "mkdirat");
    return r;
  }();
  return calls;
}

struct Recorder {
  // Every recording call holds it from before the real call until its event is written, so events
  // reach the record in the order the changes took effect.
  std::recursive_mutex mutex;
  std::string root;
  int record = -1;
  bool sizesOnly = false;
  // Descriptors opened below the root, regular files and folders only, keyed by number.
  std::unordered_map<int, Tracked> files;

  Recorder() {
    const char* rootText = std::getenv(kvr::crash::kRootVariable);
    const char* recordText = std::getenv(kvr::crash::kRecordVariable);
    if (rootText == nullptr || recordText == nullptr) return;
    // Normalised the same way as the paths in nameOf so the two compare as text; "/tmp/r/./"
    // becomes "/tmp/r/" and then, with the trailing slash dropped, "/tmp/r".
    root = std::filesystem::path(rootText).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // Through real().open, not the open defined below: that one calls recorder(), whose instance
    // is still being built here. O_APPEND places every event at the current end of the record.
    record = real().open(recordText, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    sizesOnly = std::getenv(kvr::crash::kSizesOnlyVariable) != nullptr;
  }

  bool active() const { return record >= 0; }

  // The name below the root of path (taken from the folder dirfd stands for), or false when the
  // path lies outside.
  bool nameOf(int dirfd, const char* path, std::string& name) {
    if (path == nullptr) return false;
    std::filesystem::path full(path);
    // A relative path is taken against the working folder for AT_FDCWD, otherwise against the
    // folder that the /proc/self/fd link of dirfd names; lexically_normal then folds "." and ".."
    // without looking at the disk, so symbolic links are not followed.
    if (full.is_relative()) {
      std::string base;
      if (dirfd == AT_FDCWD) {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        base = cwd;
      } else {
        char link[64];
        char target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0) return false;
        base.assign(target, static_cast<std::size_t>(n));
      }
      full = std::filesystem::path(base) / full;
    }
    std::string text = full.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    if (text == root) {
      name.clear();
      return true;
    }
    // The character after the root must be a slash: with root "/tmp/r", "/tmp/r/a/b" gives "a/b"
    // while "/tmp/rx/a" lies outside.
    if (text.size() <= root.size() || text.compare(0, root.size(), root) != 0 ||
        text[root.size()] != '/') {
      return false;
    }
    name = text.substr(root.size() + 1);
    return true;
  }

  void writeOut(const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    // Loops until every byte is out, since write may take fewer bytes than asked, and retries a
    // write interrupted by a signal.
    while (size > 0) {
      const ssize_t n = real().write(record, bytes, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) std::abort();  // a record with a hole would prove nothing
      bytes += n;
      size -= static_cast<std::size_t>(n);
    }
  }

  void emit(EventType type, std::string_view name, std::string_view name2 = {},
            std::uint64_t inode = 0, std::uint64_t offset = 0, std::uint64_t length = 0,
            const void* data = nullptr) {
    // Saved and restored so that the writes to the record never change the errno the program reads
    // after the call it made.
    const int saved = errno;
    // With sizes only, a write event keeps its length but sets withoutBytes and carries no bytes,
    // so the record stays small.
    const bool withoutBytes = data != nullptr && sizesOnly;
    EventHead head{type,
                   static_cast<std::uint32_t>(name.size()),
                   static_cast<std::uint32_t>(name2.size()),
                   withoutBytes ? 1u : 0u,
                   inode,
                   offset,
                   length};
    writeOut(&head, sizeof head);
    writeOut(name.data(), name.size());
    writeOut(name2.data(), name2.size());
    if (data != nullptr && !withoutBytes) writeOut(data, length);
    errno = saved;
  }

  // Stands in for every open variant; paths outside the root go straight to the C library. Inside,
  // the fstatat before the real open tells a file that already existed (kOpen) from one this call
  // made (kCreate).
  int opened(int dirfd, const char* path, int flags, mode_t mode) {
    std::string name;
    if (!active() || !nameOf(dirfd, path, name)) return real().openat(dirfd, path, flags, mode);
    std::lock_guard lock(mutex);
    struct stat before {};
    const bool existed = fstatat(dirfd, path, &before, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = real().openat(dirfd, path, flags, mode);
    if (fd < 0) return fd;
    struct stat info {};
    // If fstat fails the descriptor is returned but not followed, so later writes through it go
    // unrecorded.
    if (fstat(fd, &info) != 0) return fd;
    const int saved = errno;
    Tracked tracked;
    tracked.folder = S_ISDIR(info.st_mode);
    tracked.append = (flags & O_APPEND) != 0;
    tracked.inode = static_cast<std::uint64_t>(info.st_ino);
    tracked.name = name;
    if (S_ISREG(info.st_mode)) {
      emit(existed ? EventType::kOpen : EventType::kCreate, name, {}, tracked.inode);
      // O_TRUNC on an existing file opened for writing empties it, so a truncation to 0 follows
      // the open in the record; a file just made is empty already.
      if (existed && (flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
        emit(EventType::kTruncate, name, {}, tracked.inode, 0, 0);
      }
    }
    // Folders are followed only so that an fsync on them can be recorded as a folder flush; other
    // kinds of descriptor are not followed at all.
    if (S_ISREG(info.st_mode) || tracked.folder) files[fd] = std::move(tracked);
    errno = saved;
    return fd;
  }

  // Null for a descriptor not followed and for a folder, so writes and truncations through a
  // folder descriptor leave no event.
  const Tracked* trackedFile(int fd) {
    const auto found = files.find(fd);
    return found == files.end() || found->second.folder ? nullptr : &found->second;
  }
};

Recorder& recorder() {
  static Recorder instance;
  return instance;
}

// The variadic mode is read only when the flags carry O_CREAT or O_TMPFILE; otherwise 0 is passed
// on.
mode_t modeArgument(int flags, va_list& arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// pwrite leaves the descriptor's position alone, so the given offset is the one recorded, and only
// the bytes actually written count: a short write of 100 of 4096 bytes records 100.
ssize_t positionalWrite(int fd, const void* buffer, size_t size, off_t offset) {
  Recorder& r = recorder();
  if (!r.active()) return real().pwrite(fd, buffer, size, offset);
  std::lock_guard lock(r.mutex);
  const ssize_t n = real().pwrite(fd, buffer, size, offset);
  if (n > 0) {
    if (const Tracked* file = r.trackedFile(fd)) {
      r.emit(EventType::kWrite, file->name, {}, file->inode, static_cast<std::uint64_t>(offset),
             static_cast<std::uint64_t>(n), buffer);
    }
  }
  return n;
}

// Shared by fsync and fdatasync, which are recorded as the same flush. A flush through a folder
// descriptor becomes kSyncFolder naming that folder, the event that makes its entries durable.
int syncOf(int fd, int (*call)(int)) {
  Recorder& r = recorder();
  if (!r.active()) return call(fd);
  std::lock_guard lock(r.mutex);
  const int result = call(fd);
  const auto found = r.files.find(fd);
  if (result == 0 && found != r.files.end()) {
    if (found->second.folder) {
      r.emit(EventType::kSyncFolder, found->second.name);
    } else {
      r.emit(EventType::kSyncFile, found->second.name, {}, found->second.inode);
    }
  }
  return result;
}

// Both names are resolved before the real rename, while the source still sits at its old path. A
// move from inside the root to outside is recorded as removal of the source; a move in from
// outside leaves no event.
int renameOf(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  Recorder& r = recorder();
  std::string fromName;
  std::string toName;
  if (!r.active()) return real().renameat2(fromDir, from, toDir, to, flags);
  std::lock_guard lock(r.mutex);
  const bool fromInside = r.nameOf(fromDir, from, fromName);
  const bool toInside = r.nameOf(toDir, to, toName);
  const int result = real().renameat2(fromDir, from, toDir, to, flags);
  if (result == 0 && fromInside && toInside) r.emit(EventType::kRename, fromName, toName);
  if (result == 0 && fromInside && !toInside) r.emit(EventType::kUnlink, fromName);
  return result;
}

int unlinkOf(int dirfd, const char* path, int flags) {
  Recorder& r = recorder();
  std::string name;
  if (!r.active()) return real().unlinkat(dirfd, path, flags);
  std::lock_guard lock(r.mutex);
  const bool inside = r.nameOf(dirfd, path, name);
  const int result = real().unlinkat(dirfd, path, flags);
  if (result == 0 && inside) r.emit(EventType::kUnlink, name);
  return result;
}

}  // namespace

extern "C" {

// Exported under a C name so the program under test can record, in its own words, that a step
// returned; taking the lock places the mark between the changes made before and after it.
__attribute__((visibility("default"))) void kvr_crash_mark(const char* text) {
  Recorder& r = recorder();
  if (!r.active()) return;
  std::lock_guard lock(r.mutex);
  r.emit(EventType::kMark, text);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return recorder().opened(AT_FDCWD, path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return recorder().opened(AT_FDCWD, path, flags, mode);
}
// The fortified entries that builds with _FORTIFY_SOURCE call take no mode argument.
int __open_2(const char* path, int flags) {
  return recorder().opened(AT_FDCWD, path, flags, 0);
}
int __open64_2(const char* path, int flags) {
  return recorder().opened(AT_FDCWD, path, flags, 0);
}
int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return recorder().opened(dirfd, path, flags, mode);
}
int openat64(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return recorder().opened(dirfd, path, flags, mode);
}
int __openat_2(int dirfd, const char* path, int flags) {
  return recorder().opened(dirfd, path, flags, 0);
}
// creat is open with write-only, create and truncate flags, so it records as such an open.
int creat(const char* path, mode_t mode) {
  return recorder().opened(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char* path, mode_t mode) {
  return recorder().opened(AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

// The offset is taken before the real write, which moves the position; a failed write, or one of
// zero bytes, leaves no event.
ssize_t write(int fd, const void* buffer, size_t size) {
  Recorder& r = recorder();
  if (!r.active()) return real().write(fd, buffer, size);
  std::lock_guard lock(r.mutex);
  const Tracked* file = r.trackedFile(fd);
  if (file == nullptr) return real().write(fd, buffer, size);
  struct stat info {};
  // With O_APPEND the bytes go to the end, so the offset is the size fstat reports just before;
  // the lock keeps other recorded writes from moving that end in between.
  const off_t at =
      file->append ? (fstat(fd, &info) == 0 ? info.st_size : 0) : lseek(fd, 0, SEEK_CUR);
  const ssize_t n = real().write(fd, buffer, size);
  if (n > 0) {
    r.emit(EventType::kWrite, file->name, {}, file->inode, static_cast<std::uint64_t>(at),
           static_cast<std::uint64_t>(n), buffer);
  }
  return n;
}
// Pieces go one by one through this library's write, so each becomes its own kWrite event with its
// own offset. It stops at the first short piece, and an error after some bytes went out returns
// the count so far.
ssize_t writev(int fd, const struct iovec* parts, int count) {
  Recorder& r = recorder();
  if (!r.active() || r.trackedFile(fd) == nullptr) return real().writev(fd, parts, count);
  // One write per piece keeps the record simple; a gathered write is no promise of atomicity.
  ssize_t total = 0;
  for (int i = 0; i < count; ++i) {
    const ssize_t n = write(fd, parts[i].iov_base, parts[i].iov_len);
    if (n < 0) return total > 0 ? total : n;
    total += n;
    if (static_cast<size_t>(n) < parts[i].iov_len) break;
  }
  return total;
}
ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  return positionalWrite(fd, buffer, size, offset);
}
ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset) {
  return positionalWrite(fd, buffer, size, offset);
}

// The new size goes in the event's length field; its offset stays 0.
static int truncateOf(int fd, off_t size) {
  Recorder& r = recorder();
  if (!r.active()) return real().ftruncate(fd, size);
  std::lock_guard lock(r.mutex);
  const int result = real().ftruncate(fd, size);
  if (result == 0) {
    if (const Tracked* file = r.trackedFile(fd)) {
      r.emit(EventType::kTruncate, file->name, {}, file->inode, 0,
             static_cast<std::uint64_t>(size));
    }
  }
  return result;
}
int ftruncate(int fd, off_t size) {
  return truncateOf(fd, size);
}
int ftruncate64(int fd, off_t size) {
  return truncateOf(fd, size);
}

int fsync(int fd) {
  return syncOf(fd, real().fsync);
}
int fdatasync(int fd) {
  return syncOf(fd, real().fdatasync);
}

// The entry is erased under the lock before the real close, so the number, once free for reuse,
// never still maps to this file; it is erased even if close then fails.
int close(int fd) {
  Recorder& r = recorder();
  if (!r.active()) return real().close(fd);
  std::lock_guard lock(r.mutex);
  r.files.erase(fd);
  return real().close(fd);
}

int rename(const char* from, const char* to) {
  return renameOf(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return renameOf(fromDir, from, toDir, to, 0);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return renameOf(fromDir, from, toDir, to, flags);
}

int unlink(const char* path) {
  return unlinkOf(AT_FDCWD, path, 0);
}
int unlinkat(int dirfd, const char* path, int flags) {
  return unlinkOf(dirfd, path, flags);
}
int rmdir(const char* path) {
  return unlinkOf(AT_FDCWD, path, AT_REMOVEDIR);
}
// remove handles files and folders alike, so lstat decides which flag unlinkOf passes; a path
// lstat cannot read is treated as a file.
int remove(const char* path) {
  struct stat info {};
  const bool folder = lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
  return unlinkOf(AT_FDCWD, path, folder ? AT_REMOVEDIR : 0);
}

// Only a folder made below the root is recorded, and only after mkdirat succeeded.
static int makeFolder(int dirfd, const char* path, mode_t mode) {
  Recorder& r = recorder();
  std::string name;
  if (!r.active()) return real().mkdirat(dirfd, path, mode);
  std::lock_guard lock(r.mutex);
  const bool inside = r.nameOf(dirfd, path, name);
  const int result = real().mkdirat(dirfd, path, mode);
  if (result == 0 && inside) r.emit(EventType::kMakeFolder, name);
  return result;
}
int mkdir(const char* path, mode_t mode) {
  return makeFolder(AT_FDCWD, path, mode);
}
int mkdirat(int dirfd, const char* path, mode_t mode) {
  return makeFolder(dirfd, path, mode);
}

}  // extern "C"
