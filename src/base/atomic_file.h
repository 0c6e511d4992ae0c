// Whole-file reads with a size bound, and rewrites that never leave a half-written file: the new
// content goes to a temporary file in the same folder, is flushed to disk and then renamed over
// the target.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/system_file.h"

namespace kvr {

// A new file beside target under a name of its own (".<name>.<unique>.tmp"), created
// exclusively so that no other file is ever reused; temporary receives its path. An invalid file
// and error when none could be made.
SystemFile createTemporaryBeside(const std::filesystem::path& target,
                                 std::filesystem::path& temporary, std::error_code& error);

// Replaces path with bytes atomically. An existing file keeps its permission bits (and its
// owner, where we may set it). A symbolic link at path is never followed: the new file takes the
// link's place and whatever the link pointed at stays as it was (the new file then gets the
// permission bits of any new file). A folder or other special file at path is refused. On
// failure the target is unchanged, the temporary file is removed and error says why.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         std::error_code& error);

// The whole content of a regular file of at most maxBytes. Otherwise nullopt with error set
// (no such file, a folder, too large, unreadable).
std::optional<std::string> readFileLimited(const std::filesystem::path& path, std::size_t maxBytes,
                                           std::error_code& error);
std::optional<std::string> readFileLimited(const std::filesystem::path& path, std::size_t maxBytes);

// Creates folder with all missing parents, each made durable in its parent; true when it exists
// afterwards. An empty path counts as the current folder and succeeds.
bool ensureFolder(const std::filesystem::path& folder, std::error_code& error);

// Test hook: when set, it is asked before each step of writeFileAtomically; a returned error
// makes the write fail at that step as if the system had reported it. Tests run as root, where
// permissions cannot make a write fail. Pass an empty function to remove the hook.
enum class AtomicWriteStep {
  kCreateTemporary,  // before the temporary file is created
  kBeforeRename,     // the temporary file is written and flushed, the target still untouched
};
using AtomicWriteFault =
    std::function<std::error_code(AtomicWriteStep step, const std::filesystem::path& target)>;
void setAtomicWriteFaultForTesting(AtomicWriteFault fault);

}  // namespace kvr
