// The failure page's cause: the downloader's final outcome judged as a kind of failure, and the
// kind in plain words, translated where the language has the text.
#include "install/setup_failure.h"

#include <gtest/gtest.h>

#include "i18n/language.h"
#include "install/finish_decision.h"
#include "net/download/downloader.h"

namespace kvr {
namespace {

TEST(SetupFailure, TheDownloadersOutcomeNamesTheCause) {
  using K = SetupFailureKind;
  namespace r = download_result;
  struct Case {
    bool finished;
    int code;
    std::string cause;
    K kind;
  };
  const Case cases[] = {
      {false, r::kFailed, "connection refused", K::kNoConnection},
      {false, r::kFailed, "host name not found", K::kNoConnection},
      {false, r::kFailed, "HTTP 404 Not Found", K::kServerRefused},
      {false, r::kFailed, "HTTP 503", K::kServerRefused},
      {false, r::kFailed, "no content length in the reply", K::kBadReply},
      {false, r::kStalled, "stalled: no data for 30 s", K::kStalled},
      {false, r::kWriteFailed, "cannot write the target file: No space left", K::kDiskFull},
      {false, r::kFileFailed, "cannot create the target file: denied", K::kFileUnwritable},
      {false, r::kException, "error at the end of the transfer: x", K::kUnknown},
      {true, r::kNotVerified, "MD5 mismatch: expected a, got b", K::kMismatch},
      {true, r::kNotVerified, "the server ignored ranges", K::kBadReply},
      {true, r::kNoExpectedMd5, "", K::kUnverified},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyDownloadFailure(c.finished, c.code, c.cause, 3).kind, c.kind) << c.cause;
  }
  // Three re-downloads after the first: the file was downloaded four times.
  EXPECT_EQ(ClassifyDownloadFailure(true, r::kNotVerified, "MD5 mismatch: x", 3).downloads, 4);
}

TEST(SetupFailure, PlainWordsInEnglishUnlessTheLanguageHasThem) {
  const TLanguage english("KVR");
  EXPECT_EQ(SetupFailureText(english, {SetupFailureKind::kMismatch, 4}),
            "The downloaded file was damaged: it did not match its checksum, though it was "
            "downloaded 4 times.");
  EXPECT_EQ(SetupFailureText(english, {SetupFailureKind::kNoConnection}),
            "The download server could not be reached. Please check your Internet connection.");

  TLanguage german("KVR");
  german.LoadFromStream(
      "[KVR_M]\nM_FailMismatch=Die Datei war %s1-mal fehlerhaft.\nM_FinishpgRetry=Erneut "
      "versuchen\n");
  EXPECT_EQ(SetupFailureText(german, {SetupFailureKind::kMismatch, 4}),
            "Die Datei war 4-mal fehlerhaft.");
  // A cause the file lacks stays English; the page's own texts stay the design's.
  EXPECT_EQ(SetupFailureText(german, {SetupFailureKind::kDiskFull}),
            "There is not enough disk space to save the download.");
  const FinishedPageTexts page =
      FailurePageTexts(german, "Schließen", {SetupFailureKind::kMismatch, 4});
  EXPECT_EQ(page.title, "Installation Failed!");
  EXPECT_EQ(page.cause, "Die Datei war 4-mal fehlerhaft.");
  EXPECT_EQ(page.retryCaption, "Erneut versuchen");
  EXPECT_EQ(page.buttonCaption, "Schließen");
  // A success has neither.
  EXPECT_TRUE(SuccessPageTexts(german).cause.empty());
  EXPECT_TRUE(SuccessPageTexts(german).retryCaption.empty());
}

}  // namespace
}  // namespace kvr
