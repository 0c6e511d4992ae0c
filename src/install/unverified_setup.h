// The installer's rule for a setup download that finished without a confirmed MD5.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kvr {

// Whether a setup download that finished without a confirmed MD5 may still be run: the finished
// file must be the setup file (paths compared without regard to case), its size must equal the
// controller's content length, and it must be an executable image that is not a DLL.
// fileOnDisk is where the finished file can be read when the two paths are not host paths.
bool AcceptUnverifiedSetup(std::string_view finishedPath, std::string_view setupPath,
                           std::int64_t contentLength, const std::filesystem::path& fileOnDisk);
bool AcceptUnverifiedSetup(std::string_view finishedPath, std::string_view setupPath,
                           std::int64_t contentLength);

}  // namespace kvr
