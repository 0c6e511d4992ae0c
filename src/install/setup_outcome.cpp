/*
 * Picks the action from the outcome alone. The acceptance callback is asked only for a finished
 * download of the setup file whose MD5 was not known.
 */
#include "install/setup_outcome.h"

#include "base/text.h"

namespace kvr {

namespace {

constexpr int kComplete = 0;
constexpr int kNoExpectedMd5 = 6;

}  // namespace

SetupDownloadAction DecideSetupDownloadAction(const SetupDownloadOutcome& outcome) {
  if (!outcome.finished) return SetupDownloadAction::kFail;
  if (outcome.code == kComplete) return SetupDownloadAction::kRunVerified;
  if (outcome.code != kNoExpectedMd5 || !outcome.downloaderExists) {
    return SetupDownloadAction::kFail;
  }
  // An empty file name counts as another file, so the event is ignored.
  if (outcome.fileName.empty() || !equalsIgnoreCase(outcome.fileName, outcome.setupFile)) {
    return SetupDownloadAction::kIgnore;
  }
  // A callback that was never set counts as a refusal.
  const bool accepted = outcome.acceptUnverified && outcome.acceptUnverified();
  return accepted ? SetupDownloadAction::kRunUnverified : SetupDownloadAction::kFail;
}

}  // namespace kvr
