// The checks a destination typed into the path field must pass: the light one of "Install Now"
// on the Main page (drive only) and the full one of "Install" on the options page (characters,
// drive, form, creation, space). A check reports what the window does next; the caller writes
// its log line, shows its notice and ends the program when no drive has room.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/machine.h"

namespace kvr {

// The characters a destination may not hold (the options-page check).
inline constexpr std::string_view kRefusedPathChars = "/*?<>|;\"";

enum class PathCheckOutcome {
  kPassed,           // go on with installPath
  kInvalidPath,      // the invalid-path notice, then the field shows fieldText
  kDiskFull,         // the disk-full notice; the field shows fieldText; the page stays
  kNoDriveWithRoom,  // the checked default destination found no drive: notice and end
};

struct PathCheckResult {
  PathCheckOutcome outcome = PathCheckOutcome::kPassed;
  std::string installPath;  // FInstallPath after the check; ends with "\" when passed
  std::string fieldText;    // what the path field shows after the check (and its notice)
  std::string logLine;      // for the installer log ("1 FInstallPath: ..."); empty: none
};

// The checked default destination; nullopt when no drive has room. Asked only when needed.
using CheckedDefaultDestination = std::function<std::optional<std::string>()>;

// "Install Now" on the Main page: the drive of the trimmed field text must be fixed. Passing
// appends the product folder (unless it is the last component) and a trailing backslash.
PathCheckResult checkMainPagePath(const Machine& machine, const std::string& fieldText);

// "Install" on the options page. currentInstallPath is FInstallPath before the check (kept
// when an early step fails). Creates the destination folder; after a failed creation, an empty
// folder of the checked default destination is removed again.
PathCheckResult checkOptionsPagePath(const Machine& machine, const std::string& fieldText,
                                     const std::string& currentInstallPath,
                                     const CheckedDefaultDestination& checkedDefault);

}  // namespace kvr
