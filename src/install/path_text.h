// Text operations on Windows folder paths as the installer keeps them.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

// The path with exactly one more backslash at the end when it has none.
std::string withTrailingBackslash(std::string_view path);

// "C:" for a path that starts with a drive letter and a colon ("C:\x", "c:x"); empty otherwise
// (relative, rooted without a drive, UNC).
std::string driveOfPath(std::string_view path);

// The path with the product folder appended ("...\Kelvra Screen Recorder\") unless its last
// component (after one trailing backslash is dropped) already is that folder, case ignored;
// then the path comes back as it is.
std::string appendProductFolder(std::string_view path);

// Splits at backslashes, trims every part and joins them again with backslashes.
std::string trimPathParts(std::string_view path);

}  // namespace kvr
