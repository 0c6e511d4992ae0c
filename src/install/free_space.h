// Whether a drive may take the product or the downloads, and moving a path to a drive that can.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace kvr {

// True for "C:" or "C:\" when the machine has that letter as a fixed drive.
bool isFixedDrive(const Machine& machine, std::string_view drive);

// The free-space test: true when the drive ("C:" or "C:\") is unfit, that is, not a fixed drive
// or with fewer than threshold bytes free to the user. When the free space cannot be read the
// drive counts as fit.
bool CheckDiskSpace(const Machine& machine, std::string_view drive, std::uint64_t threshold);

// path moved to the first fixed drive (in letter order) that is fit for threshold: the first
// "X:\" of path (case ignored) becomes that drive's root. Unchanged when no drive qualifies or
// path has no drive.
std::string moveToDriveWithRoom(const Machine& machine, const std::string& path,
                                std::uint64_t threshold);

}  // namespace kvr
