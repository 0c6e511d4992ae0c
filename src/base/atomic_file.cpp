#include "base/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <vector>

#include "base/system_file.h"

namespace kvr {
namespace {

std::mutex faultMutex;
AtomicWriteFault faultHook;

std::error_code injectedFault(AtomicWriteStep step, const std::filesystem::path& target) {
  std::lock_guard lock(faultMutex);
  return faultHook ? faultHook(step, target) : std::error_code{};
}

}  // namespace

SystemFile createTemporaryBeside(const std::filesystem::path& target,
                                 std::filesystem::path& temporary, std::error_code& error) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = std::to_string(currentProcessId()) + "-" +
                               std::to_string(counter++) + "-" + std::to_string(random());
    temporary = target.parent_path() / ("." + target.filename().string() + "." + suffix + ".tmp");
    SystemFile file = SystemFile::open(temporary, FileOpen::kCreateNew, error);
    if (file.valid() || error != std::errc::file_exists) return file;
  }
  return {};
}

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
  const PathKind kind = pathKindOf(target);
  if (kind == PathKind::kDirectory || kind == PathKind::kOther) {
    error = std::make_error_code(kind == PathKind::kDirectory ? std::errc::is_a_directory
                                                              : std::errc::invalid_argument);
    return false;
  }

  if ((error = injectedFault(AtomicWriteStep::kCreateTemporary, path))) return false;
  std::filesystem::path temporary;
  SystemFile file = createTemporaryBeside(target, temporary, error);
  if (!file.valid()) return false;
  const auto fail = [&](std::error_code why) {
    error = why;
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  };

  std::error_code why;
  // Keep the file's access bits, and its owner where we are allowed to set it.
  if (kind == PathKind::kRegular && !file.copyAccessFrom(target, why)) return fail(why);
  if (!file.writeAll(bytes, why) || !file.flushAll(why)) return fail(why);
  if (std::error_code fault = injectedFault(AtomicWriteStep::kBeforeRename, path)) {
    return fail(fault);
  }
  if (!file.close(why) || !replaceFile(temporary, target, why)) return fail(why);
  return true;
}

std::optional<std::string> readFileLimited(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::error_code& error) {
  error.clear();
  // A pipe planted in the file's place is refused without waiting for a writer.
  SystemFile file = SystemFile::open(path, FileOpen::kRead, error);
  if (!file.valid()) return std::nullopt;
  const std::optional<std::uint64_t> size = file.size();
  if (!size) {
    error = std::make_error_code(std::errc::io_error);
    return std::nullopt;
  }
  if (*size > maxBytes) {
    error = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  std::string content;
  content.resize(static_cast<std::size_t>(*size));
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
    const std::optional<std::size_t> n = file.read(content.data() + used, content.size() - used);
    if (!n) {
      error = std::make_error_code(std::errc::io_error);
      return std::nullopt;
    }
    if (*n == 0) break;
    used += *n;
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
  // The folders missing now, innermost first.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder; !at.empty() && pathKindOf(at) == PathKind::kNone;
       at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  if (!std::filesystem::is_directory(folder, error)) {
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  // A folder made is a name in its parent: flushed there, outermost first, so that a power cut
  // cannot take the folder, and with it the files that are written into it and flushed later.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!flushFolder(it->parent_path(), error)) return false;
  }
  return true;
}

}  // namespace kvr
