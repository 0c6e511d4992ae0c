#include "base/log.h"

#include <cstdio>
#include <ctime>

#include "base/atomic_file.h"
#include "base/system_file.h"
#include "base/system_text.h"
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

AppendResult appendToFile(const std::filesystem::path& path, std::string_view lineBytes,
                          FileIdentity& identity) {
  // The log folder may be writable by others: a planted link is refused, never followed, and a
  // pipe in the log's place is refused without waiting on it.
  std::error_code error;
  SystemFile file = SystemFile::open(path, FileOpen::kAppend, error, /*refuseLink=*/true);
  if (!file.valid()) return AppendResult::kFailed;
  const std::optional<FileIdentity> opened = file.identity();
  const std::optional<std::uint64_t> size = file.size();
  if (!opened || !size) return AppendResult::kFailed;
  identity = *opened;
  std::string bytes;
  bool extendable = *size == 0;
  if (*size == 0) {
    bytes = "\xFF\xFE";
  } else if (*size % 2 == 0) {
    char mark[2] = {};
    extendable = file.readExactlyAt(0, mark, 2) && mark[0] == '\xFF' && mark[1] == '\xFE';
  }
  if (!extendable) return AppendResult::kDamaged;
  bytes.append(lineBytes);
  if (file.writeAll(bytes, error)) return AppendResult::kWritten;
  // A half-written line is cut back off; where that fails too, the next call sets the file
  // aside if it is no longer whole UTF-16.
  file.resize(*size, error);
  return AppendResult::kFailed;
}

// Renames a damaged log to "<name>.damaged", replacing an older one, so that a fresh log can
// start and the old lines stay for whoever looks. Only the very file found damaged is moved.
bool setAside(const std::filesystem::path& path, const FileIdentity& identity) {
  if (regularFileIdentityOf(path) != identity) return false;
  const std::filesystem::path aside = path.string() + ".damaged";
  std::error_code error;
  return replaceFile(path, aside, error);
}

}  // namespace

LogTimeStamp toLocalLogTimeStamp(std::chrono::system_clock::time_point time) {
  const auto sinceEpoch = time.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localCalendarTime(t, local);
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
