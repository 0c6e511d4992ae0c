// What the end of the setup download leads to: run the setup, fail, or nothing. A pure decision
// over the downloader's (finished, code) outcome; the session carries it out.
#pragma once

#include <functional>
#include <string>

namespace kvr {

enum class SetupDownloadAction {
  // Run the setup, and run the bar to its end when the setup ends.
  kRunVerified,
  // Run the setup whose MD5 could not be confirmed but which passed the acceptance rule; the bar
  // stays where the simulated progress left it.
  kRunUnverified,
  // Bring the window to the front and show the Finished page for failure.
  kFail,
  // The event is about another file: nothing happens.
  kIgnore,
};

struct SetupDownloadOutcome {
  bool finished = false;
  int code = 0;
  std::string fileName;   // the file the event names
  std::string setupFile;  // the setup file in the download folder
  bool downloaderExists = true;
  // The acceptance rule for a finished but unverified file (size equals the announced length,
  // an executable image). Asked only for that case.
  std::function<bool()> acceptUnverified;
};

// (true, 0): run. (true, 6), no MD5 was known: run when the event names the setup file and the
// acceptance rule holds, fail when it names the setup but the rule fails, nothing for another
// file. (true, 4), the MD5 still did not match after the last re-download: fail, since the file
// is known to be wrong. Every other outcome (not finished, codes 5 and 7, unknown codes, a
// missing downloader): fail.
SetupDownloadAction DecideSetupDownloadAction(const SetupDownloadOutcome& outcome);

}  // namespace kvr
