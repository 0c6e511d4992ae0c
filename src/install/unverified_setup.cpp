/*
 * Applies the acceptance checks in order of cost. The paths are compared first, then the size on
 * disk against the announced length, and only then is the image kind read from the file.
 */
#include "install/unverified_setup.h"

#include <string>

#include "base/text.h"
#include "package/verification.h"

namespace kvr {

bool AcceptUnverifiedSetup(std::string_view finishedPath, std::string_view setupPath,
                           std::int64_t contentLength, const std::filesystem::path& fileOnDisk) {
  if (!equalsIgnoreCase(finishedPath, setupPath)) return false;
  // A negative content length, one never announced, always refuses.
  if (contentLength < 0 || PathSize(fileOnDisk) != static_cast<std::uint64_t>(contentLength)) {
    return false;
  }
  return GetImageKind(fileOnDisk) == kExecutableImage;
}

bool AcceptUnverifiedSetup(std::string_view finishedPath, std::string_view setupPath,
                           std::int64_t contentLength) {
  // Reads the file at finishedPath itself.
  return AcceptUnverifiedSetup(finishedPath, setupPath, contentLength,
                               std::filesystem::path(std::string(finishedPath)));
}

}  // namespace kvr
