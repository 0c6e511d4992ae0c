// The folder the installer keeps its downloads in: "Kelvra Screen Recorder\Downloader\" in the
// machine-wide application-data folder, moved to another fixed drive when its own has less than
// 120 MiB free.
#pragma once

#include <optional>
#include <string>

#include "platform/machine.h"

namespace kvr {

// The download folder with a trailing backslash; nullopt when no fixed drive has room (the
// caller then tells the user and ends). When the folder cannot be worked out at all, the
// installer's own folder.
std::optional<std::string> GetDownloadPath(const Machine& machine);

}  // namespace kvr
