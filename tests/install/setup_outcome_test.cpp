/*
 * Checks how DecideSetupDownloadAction turns a finished download into one of four actions: run the
 * setup verified, run it unverified, fail, or ignore it. Each RouteCase sets the outcome's
 * finished flag, result code and file name, whether the downloader exists, and what the acceptance
 * callback answers. The test also counts how often that callback is asked. In this table the
 * callback is asked only when the code is 6, the file is the setup and the downloader exists.
 */
#include "install/setup_outcome.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

// The setup path the outcome compares against. Rows give either this path, the same path in lower
// case, or another file in the same folder.
const std::string kSetup = "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\KVR_Setup.exe";
using Action = SetupDownloadAction;

struct RouteCase {
  const char* name;
  bool finished;
  int code;
  std::string file;
  bool downloaderExists;
  bool accepted;  // what the acceptance rule answers
  Action action;
  // Whether the acceptance rule must be asked exactly once; false means it must not be asked at
  // all.
  bool asksAcceptance;
};

// Tests are named after the case; its bytes say nothing.
void PrintTo(const RouteCase& c, std::ostream* os) {
  *os << c.name;
}

class Route : public testing::TestWithParam<RouteCase> {};

TEST_P(Route, LeadsToRunFailOrNothing) {
  const RouteCase& c = GetParam();
  int asked = 0;
  SetupDownloadOutcome outcome;
  outcome.finished = c.finished;
  outcome.code = c.code;
  outcome.fileName = c.file;
  outcome.setupFile = kSetup;
  outcome.downloaderExists = c.downloaderExists;
  // The callback counts its calls, so a row decided without asking can be told apart from one that
  // asked and was refused.
  outcome.acceptUnverified = [&] {
    ++asked;
    return c.accepted;
  };
  EXPECT_EQ(DecideSetupDownloadAction(outcome), c.action);
  EXPECT_EQ(asked, c.asksAcceptance ? 1 : 0);
}

const std::string kOther = "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\other.exe";
// The setup path in lower case. The route still treats it as the setup, so the file comparison
// ignores letter case.
const std::string kSetupOtherCase =
    "c:\\programdata\\kelvra screen recorder\\downloader\\kvr_setup.exe";

// As the row names show: 0 on a finished run runs verified, and 6 leads to the acceptance question
// only for the setup itself. 4 fails even for another file. Every code fails when the run did not
// finish, and 3 and 7 fail even when it did.
INSTANTIATE_TEST_SUITE_P(
    Table, Route,
    testing::Values(
        RouteCase{"Verified", true, 0, kSetup, true, false, Action::kRunVerified, false},
        RouteCase{"NoMd5KnownAccepted", true, 6, kSetup, true, true, Action::kRunUnverified, true},
        RouteCase{"NoMd5KnownPathCaseIgnored", true, 6, kSetupOtherCase, true, true,
                  Action::kRunUnverified, true},
        RouteCase{"NoMd5KnownRefused", true, 6, kSetup, true, false, Action::kFail, true},
        RouteCase{"NoMd5KnownOtherFile", true, 6, kOther, true, true, Action::kIgnore, false},
        RouteCase{"NoMd5KnownWithoutDownloader", true, 6, kSetup, false, true, Action::kFail,
                  false},
        // The MD5 did not match even after the last re-download: the file is known to be wrong,
        // whatever its size and kind.
        RouteCase{"Md5MismatchFails", true, 4, kSetup, true, true, Action::kFail, false},
        RouteCase{"Md5MismatchOtherFileFails", true, 4, kOther, true, true, Action::kFail, false},
        RouteCase{"FileNotOpened", false, 5, kSetup, true, true, Action::kFail, false},
        RouteCase{"WriteFailed", false, 7, kSetup, true, true, Action::kFail, false},
        RouteCase{"WriteFailedReportedFinished", true, 7, kSetup, true, true, Action::kFail, false},
        RouteCase{"Stalled", false, 1, kSetup, true, true, Action::kFail, false},
        RouteCase{"Failed", false, 2, kSetup, true, true, Action::kFail, false},
        RouteCase{"Exception", false, -1, kSetup, true, true, Action::kFail, false},
        RouteCase{"NotFinishedZero", false, 0, kSetup, true, true, Action::kFail, false},
        RouteCase{"UnknownCode", true, 3, kSetup, true, true, Action::kFail, false}),
    [](const testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// With an empty acceptance callback, an unverified setup is never run: the decision fails instead
// of asking.
TEST(RouteWithoutRule, AnUnverifiedSetupFails) {
  SetupDownloadOutcome outcome{true, 6, kSetup, kSetup, true, {}};
  EXPECT_EQ(DecideSetupDownloadAction(outcome), Action::kFail);
}

}  // namespace
}  // namespace kvr
