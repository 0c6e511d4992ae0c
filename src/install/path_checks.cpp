/*
 * Validates a destination typed into the path field, producing the new install path, the text the
 * field should show and an optional log line. The Main-page check only tests the drive. The
 * options-page check runs characters, drive, form, folder creation, existence and free space in
 * that order, stopping at the first failure. On a failure it asks the caller's default-destination
 * callback for the field text. When that yields nothing, it reports that no drive has room.
 */
#include "install/path_checks.h"

#include "base/text.h"
#include "install/free_space.h"
#include "install/path_text.h"
#include "install/product_constants.h"
#include "install/windows_files.h"

namespace kvr {

namespace {

std::string logLine(int step, const std::string& text) {
  return std::to_string(step) + " FInstallPath: " + text;
}

}  // namespace

PathCheckResult checkMainPagePath(const Machine& machine, const std::string& fieldText) {
  PathCheckResult result;
  const std::string trimmed = trimControl(fieldText);
  if (isFixedDrive(machine, driveOfPath(trimmed))) {
    // Every accepted destination ends with a backslash: the product file is found by appending
    // its name.
    result.installPath = withTrailingBackslash(appendProductFolder(trimmed));
    result.fieldText = result.installPath;
    return result;
  }
  result.outcome = PathCheckOutcome::kInvalidPath;
  // On failure, installPath and the field keep the untrimmed text, while the log line records the
  // trimmed one.
  result.installPath = fieldText;
  result.fieldText = fieldText;
  result.logLine = logLine(1, trimmed);
  return result;
}

PathCheckResult checkOptionsPagePath(const Machine& machine, const std::string& fieldText,
                                     const std::string& currentInstallPath,
                                     const CheckedDefaultDestination& checkedDefault) {
  PathCheckResult result;
  result.installPath = currentInstallPath;
  result.fieldText = trimPathParts(fieldText);
  const std::string trimmed = trimControl(result.fieldText);

  // A failed step: the notice shows and the field returns to the checked default destination.
  auto reject = [&](PathCheckOutcome outcome, int step, const std::string& text) {
    if (step >= 0) result.logLine = logLine(step, text);
    // The default destination is asked for only on failure; without one, every failure becomes
    // kNoDriveWithRoom and the field keeps the text set so far.
    const std::optional<std::string> fallback = checkedDefault ? checkedDefault() : std::nullopt;
    if (!fallback) {
      result.outcome = PathCheckOutcome::kNoDriveWithRoom;
      return result;
    }
    result.outcome = outcome;
    result.fieldText = *fallback;
    return result;
  };

  if (trimmed.find_first_of(kRefusedPathChars) != std::string::npos) {
    return reject(PathCheckOutcome::kInvalidPath, 0, trimmed);
  }
  if (!isFixedDrive(machine, driveOfPath(trimmed))) {
    return reject(PathCheckOutcome::kInvalidPath, 1, trimmed);
  }
  // "D:Games" names a folder relative to the drive's current folder: refused. (So is "D:G".)
  if (trimmed.size() > 2 && trimmed[2] != '\\') {
    return reject(PathCheckOutcome::kInvalidPath, 3, trimmed);
  }

  const std::string destination = appendProductFolder(trimmed);
  result.installPath = destination;
  result.fieldText = destination;

  if (!createFolderTree(machine, destination)) {
    PathCheckResult rejected = reject(PathCheckOutcome::kInvalidPath, 5, destination);
    // The empty-folder cleanup targets the default destination now in the field, and runs only
    // when one was found.
    if (rejected.outcome == PathCheckOutcome::kInvalidPath) {
      removeFolderIfEmpty(machine, rejected.fieldText);
    }
    return rejected;
  }
  if (!folderExists(machine, destination)) {
    PathCheckResult rejected = reject(PathCheckOutcome::kInvalidPath, 4, destination);
    if (rejected.outcome == PathCheckOutcome::kInvalidPath) {
      removeFolderIfEmpty(machine, rejected.fieldText);
    }
    return rejected;
  }
  if (CheckDiskSpace(machine, driveOfPath(destination), kInstallSpaceBytes)) {
    // Step -1 skips the log line, so a full disk is reported without one.
    return reject(PathCheckOutcome::kDiskFull, -1, {});
  }

  // On success installPath gains a trailing backslash, while fieldText keeps the destination as
  // built.
  result.installPath = withTrailingBackslash(trimControl(destination));
  return result;
}

}  // namespace kvr
