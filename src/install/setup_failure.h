// Why an installation failed, as the failure page tells a person: a few kinds of cause, judged
// from the setup downloader's final outcome or from the setup run, and their plain words in the
// current language (English where the language file has no such text).
#pragma once

#include <string>

namespace kvr {

class TLanguage;

enum class SetupFailureKind {
  kUnknown,          // nothing better is known
  kNoConnection,     // no connection to the server could be made (refused, no host, reset)
  kServerRefused,    // the server answered with an error status
  kStalled,          // the server stopped sending and did not come back
  kBadReply,         // the server's replies were unusable (no length, ranges ignored)
  kMismatch,         // the file did not match its MD5, however often it was downloaded
  kUnverified,       // no MD5 was announced and the file did not look like the setup
  kDiskFull,         // the file could not be written: no room on the disk
  kFileUnwritable,   // the file could not be opened or created
  kSetupNotStarted,  // the downloaded (or given) setup could not be started
  kSetupFailed,      // the setup ran but did not mark the installation as finished
};

struct SetupFailure {
  SetupFailureKind kind = SetupFailureKind::kUnknown;
  // How many times the file was downloaded (kMismatch).
  int downloads = 0;
};

// The setup downloader's final outcome (finished, code), the cause it gave for its last failed
// attempt (TDownloader::FailureCause) and its re-download count, as a kind of failure.
SetupFailure ClassifyDownloadFailure(bool finished, int code, const std::string& cause,
                                     int reDownloads);

// The cause in a sentence or two for the failure page. The count of a mismatch replaces "%s1".
std::string SetupFailureText(const TLanguage& language, const SetupFailure& failure);

}  // namespace kvr
