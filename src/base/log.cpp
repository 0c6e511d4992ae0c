#include "base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/atomic_file.h"
#include "base/file_descriptor.h"
#include "base/text.h"

namespace kvr {
namespace {

bool isPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

enum class AppendResult {
  kWritten,
  kFailed,   // nothing written: no such file could be opened, or the write failed
  kDamaged,  // a regular file that is not UTF-16 LE with its mark, left as it is
};

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

AppendResult appendToFile(const std::filesystem::path& path, std::string_view lineBytes,
                          FileIdentity& identity) {
  // O_NOFOLLOW: the log folder may be writable by others; never follow a planted link.
  // O_NONBLOCK: opening a FIFO planted in its place must not hang.
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) return AppendResult::kFailed;
  AppendResult result = AppendResult::kFailed;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    identity = {info.st_dev, info.st_ino};
    const off_t size = info.st_size;
    std::string bytes;
    bool extendable = size == 0;
    if (size == 0) {
      bytes = "\xFF\xFE";
    } else if (size % 2 == 0) {
      char mark[2] = {};
      extendable = ::pread(fd, mark, 2, 0) == 2 && mark[0] == '\xFF' && mark[1] == '\xFE';
    }
    if (!extendable) {
      result = AppendResult::kDamaged;
    } else {
      bytes.append(lineBytes);
      if (writeAll(fd, bytes)) {
        result = AppendResult::kWritten;
      } else if (::ftruncate(fd, size) != 0) {
        // A half-written line could not be cut back off; the next call sets the file aside
        // if it is no longer whole UTF-16.
      }
    }
  }
  ::close(fd);
  return result;
}

// Renames a damaged log to "<name>.damaged", replacing an older one, so that a fresh log can
// start and the old lines stay for whoever looks. Only the very file found damaged is moved.
bool setAside(const std::filesystem::path& path, const FileIdentity& identity) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_dev != identity.device || info.st_ino != identity.inode) {
    return false;
  }
  const std::filesystem::path aside = path.string() + ".damaged";
  return ::rename(path.c_str(), aside.c_str()) == 0;
}

}  // namespace

LogTimeStamp toLocalLogTimeStamp(std::chrono::system_clock::time_point time) {
  const auto sinceEpoch = time.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  ::localtime_r(&t, &local);
  LogTimeStamp stamp;
  stamp.year = local.tm_year + 1900;
  stamp.month = local.tm_mon + 1;
  stamp.day = local.tm_mday;
  stamp.hour = local.tm_hour;
  stamp.minute = local.tm_min;
  stamp.second = local.tm_sec;
  stamp.millisecond = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count());
  return stamp;
}

std::string formatLogLine(std::string_view message, const LogTimeStamp& stamp) {
  if (message.empty()) return {};
  if (message == "=") return std::string(31, '=');
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%04d-%02d-%02d %02d:%02d:%02d %03d ", stamp.year,
                stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second, stamp.millisecond);
  return prefix + std::string(message);
}

bool appendLogLine(const std::filesystem::path& folder, std::string_view fileName,
                   std::string_view message, std::chrono::system_clock::time_point now) {
  try {
    // An empty folder would put the log in the current folder or, once joined, under "/".
    if (folder.empty() || !isPlainFileName(fileName)) return false;
    std::error_code error;
    if (!ensureFolder(folder, error)) return false;
    const std::string line = formatLogLine(message, toLocalLogTimeStamp(now)) + "\n";
    // encodeUtf16LeFile gives FF FE + text; the mark is added only for a new or empty file.
    const std::string lineBytes = encodeUtf16LeFile(line).substr(2);
    const std::filesystem::path path = folder / std::string(fileName);
    FileIdentity identity;
    AppendResult result = appendToFile(path, lineBytes, identity);
    // One damaged byte must not silence the log for good: keep the damaged file aside once and
    // start afresh.
    if (result == AppendResult::kDamaged && setAside(path, identity)) {
      result = appendToFile(path, lineBytes, identity);
    }
    return result == AppendResult::kWritten;
  } catch (...) {
    return false;  // logging never fails visibly
  }
}

bool appendLogLine(const std::filesystem::path& folder, std::string_view fileName,
                   std::string_view message, const Clock& clock) {
  return appendLogLine(folder, fileName, message, clock.systemNow());
}

}  // namespace kvr
