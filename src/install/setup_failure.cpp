/*
 * Turns the setup downloader's final outcome into a failure kind, and a kind into a sentence for
 * the failure page. ClassifyDownloadFailure looks at the finished flag and the result code. For a
 * few codes it also reads the leading words of the downloader's cause text. SetupFailureText looks
 * up the kind's key in the language, with the built-in English as fallback, and puts the download
 * count in.
 */
#include "install/setup_failure.h"

#include <string_view>

#include "i18n/language.h"
#include "net/download/downloader.h"

namespace kvr {

namespace {

// True for an empty prefix; a text shorter than the prefix compares unequal and gives false.
bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The search goes on after the inserted text, so a replacement that contains from is not replaced
// again; "downloaded %s1 times" with "3" becomes "downloaded 3 times".
void replaceAll(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// A language-file key, and the English text used when the language file has no text for it.
struct FailureMessage {
  std::string_view key;
  std::string_view english;
};

// Each kind has its own key. kUnknown, and any value outside the enum, falls through to the
// M_FailUnknown text.
FailureMessage messageOf(SetupFailureKind kind) {
  switch (kind) {
    case SetupFailureKind::kNoConnection:
      return {"M_FailNoConnection",
              "The download server could not be reached. Please check your Internet connection."};
    case SetupFailureKind::kServerRefused:
      return {"M_FailServerRefused", "The download server refused to send the file."};
    case SetupFailureKind::kStalled:
      return {"M_FailStalled", "The download server stopped sending the file and did not resume."};
    case SetupFailureKind::kBadReply:
      return {"M_FailBadReply", "The download server did not send the file correctly."};
    case SetupFailureKind::kMismatch:
      return {"M_FailMismatch",
              "The downloaded file was damaged: it did not match its checksum, though it was "
              "downloaded %s1 times."};
    case SetupFailureKind::kUnverified:
      return {"M_FailUnverified", "The downloaded file could not be checked and was not used."};
    case SetupFailureKind::kDiskFull:
      return {"M_FailDiskFull", "There is not enough disk space to save the download."};
    case SetupFailureKind::kFileUnwritable:
      return {"M_FailFile", "The downloaded file could not be saved on this computer."};
    case SetupFailureKind::kSetupNotStarted:
      return {"M_FailSetupStart", "The setup program could not be started."};
    case SetupFailureKind::kSetupFailed:
      return {"M_FailSetup", "The setup program ended without completing the installation."};
    case SetupFailureKind::kUnknown:
      break;
  }
  return {"M_FailUnknown", "An unexpected error stopped the installation."};
}

}  // namespace

// A finished outcome with any code other than not-verified or no-expected-MD5 stays kUnknown, as
// does an unfinished one with a code not handled below.
SetupFailure ClassifyDownloadFailure(bool finished, int code, const std::string& cause,
                                     int reDownloads) {
  SetupFailure failure;
  if (finished) {
    if (code == download_result::kNotVerified) {
      // Either the MD5 never matched or the server kept ignoring ranges.
      if (startsWith(cause, "MD5 mismatch")) {
        failure.kind = SetupFailureKind::kMismatch;
        // The first download plus each re-download: two re-downloads give "downloaded 3 times".
        failure.downloads = reDownloads + 1;
      } else {
        failure.kind = SetupFailureKind::kBadReply;
      }
    } else if (code == download_result::kNoExpectedMd5) {
      failure.kind = SetupFailureKind::kUnverified;
    }
    return failure;
  }
  switch (code) {
    case download_result::kStalled:
      failure.kind = SetupFailureKind::kStalled;
      break;
    case download_result::kWriteFailed:
      failure.kind = SetupFailureKind::kDiskFull;
      break;
    case download_result::kFileFailed:
      failure.kind = SetupFailureKind::kFileUnwritable;
      break;
    case download_result::kFailed:
      // The downloader names an answered error "HTTP <status>"; a reply without a length is the
      // server's fault too; everything else is the way to the server (socket errors).
      if (startsWith(cause, "HTTP ")) {
        failure.kind = SetupFailureKind::kServerRefused;
      } else if (startsWith(cause, "no content length")) {
        failure.kind = SetupFailureKind::kBadReply;
      } else {
        failure.kind = SetupFailureKind::kNoConnection;
      }
      break;
    default:
      break;
  }
  return failure;
}

std::string SetupFailureText(const TLanguage& language, const SetupFailure& failure) {
  const FailureMessage message = messageOf(failure.kind);
  std::string text = language.GetMessage(message.key, message.english);
  // Of the built-in English texts only the mismatch text holds "%s1"; for the others this changes
  // nothing.
  replaceAll(text, "%s1", std::to_string(failure.downloads));
  return text;
}

}  // namespace kvr
