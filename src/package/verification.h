// Checks applied to a downloaded package before it is run: its MD5 (base/md5.h), the size of a
// path, and whether a file is a Windows executable image.
//
// Nothing here raises for a missing or unreadable file: the results are 0 or false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

#include "base/md5.h"

namespace kvr {

// Size in bytes of the file at path; 0 when it cannot be read or is not a regular file.
std::uint64_t PathSize(const std::filesystem::path& path);

// Kind of a file as a Windows image.
enum ImageKind : int {
  kNotAnImage = 0,  // missing, unreadable, shorter than 4096 bytes, or no PE image
  kExecutableImage = 1,
  kDllImage = 2,
};
ImageKind GetImageKind(const std::filesystem::path& path);

}  // namespace kvr
