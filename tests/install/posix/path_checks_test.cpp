/*
 * Tests the two checks applied to an install folder the user types, on an emulated machine with
 * four drives. The main page check only needs a fixed drive that exists and appends the product
 * folder. The options page check also rejects some characters and drive-relative forms, creates
 * the folder, checks space, and on failure resets the field to a default obtained through a
 * callback. Each result carries an outcome, install path, field text and a log line whose leading
 * number tells which test failed.
 */
#include "install/path_checks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../install_fixture.h"
#include "install/windows_files.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::drive;
using test::kMiB;
using test::machineWithDrives;
using test::roomyC;
using test::TestMachine;

// C: and D: with room, E: removable, F: fixed but short of room.
std::string checkMachine() {
  // F passes the main page, which checks no space, but fails the options page with kDiskFull.
  return machineWithDrives(roomyC() + drive('D', "fixed", 100'000 * kMiB) +
                           drive('E', "removable", 100'000 * kMiB) +
                           drive('F', "fixed", 100 * kMiB));
}

// The folder the options page callback offers, and so the field text after every options failure.
const std::string kDefault = "C:\\Program Files\\Kelvra Screen Recorder\\";

// One main page row: the typed field, then the expected outcome, install path, field text
// afterwards and log line, empty on a pass.
struct MainCase {
  const char* name;
  std::string field;
  PathCheckOutcome outcome;
  std::string installPath;
  std::string fieldAfter;
  std::string logLine;
};

class MainPageCheck : public testing::TestWithParam<MainCase> {};

// A failed main page check returns the typed text unchanged as both install path and field, while
// the log line carries it trimmed after code 1.
TEST_P(MainPageCheck, LooksAtTheDriveOnly) {
  const MainCase& c = GetParam();
  TestMachine m(checkMachine());
  const PathCheckResult r = checkMainPagePath(*m, c.field);
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.installPath, c.installPath);
  EXPECT_EQ(r.fieldText, c.fieldAfter);
  EXPECT_EQ(r.logLine, c.logLine);
}

// Surrounding spaces are trimmed, and a last folder already named like the product, in any letter
// case, gets only its backslash rather than a second product folder.
INSTANTIATE_TEST_SUITE_P(
    Table, MainPageCheck,
    testing::Values(
        MainCase{"AppendsTheProductFolder", "D:\\Games", PathCheckOutcome::kPassed,
                 "D:\\Games\\Kelvra Screen Recorder\\", "D:\\Games\\Kelvra Screen Recorder\\", ""},
        // The product file is later found by appending its name: the backslash must be there.
        MainCase{"ProductFolderGetsItsBackslash", "  D:\\Games\\kelvra screen RECORDER ",
                 PathCheckOutcome::kPassed, "D:\\Games\\kelvra screen RECORDER\\",
                 "D:\\Games\\kelvra screen RECORDER\\", ""},
        MainCase{"NoCharacterOrSpaceCheck", "F:\\my.apps;x", PathCheckOutcome::kPassed,
                 "F:\\my.apps;x\\Kelvra Screen Recorder\\",
                 "F:\\my.apps;x\\Kelvra Screen Recorder\\", ""},
        MainCase{"RemovableDrive", "E:\\Apps ", PathCheckOutcome::kInvalidPath, "E:\\Apps ",
                 "E:\\Apps ", "1 FInstallPath: E:\\Apps"},
        MainCase{"NoDrive", " Games", PathCheckOutcome::kInvalidPath, " Games", " Games",
                 "1 FInstallPath: Games"},
        MainCase{"MissingDrive", "Q:\\x", PathCheckOutcome::kInvalidPath, "Q:\\x", "Q:\\x",
                 "1 FInstallPath: Q:\\x"}),
    [](const testing::TestParamInfo<MainCase>& info) { return std::string(info.param.name); });

// Unlike the main page, a rejection before any folder is built keeps the earlier install path, and
// every failure sets the field to kDefault.
struct OptionsCase {
  const char* name;
  std::string field;
  PathCheckOutcome outcome;
  std::string installPath;  // FInstallPath afterwards (it was "C:\before\")
  std::string fieldAfter;
  std::string logLine;
};

class OptionsPageCheck : public testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsPageCheck, ChecksCharactersDriveFormFolderAndSpace) {
  const OptionsCase& c = GetParam();
  TestMachine m(checkMachine());
  int defaultsAsked = 0;
  // The callback counts how often the default is asked for and always offers kDefault.
  const PathCheckResult r = checkOptionsPagePath(*m, c.field, "C:\\before\\", [&] {
    ++defaultsAsked;
    return std::optional<std::string>(kDefault);
  });
  EXPECT_EQ(r.outcome, c.outcome);
  EXPECT_EQ(r.installPath, c.installPath);
  EXPECT_EQ(r.fieldText, c.fieldAfter);
  EXPECT_EQ(r.logLine, c.logLine);
  // Every failure asks for the default exactly once; a pass never does.
  EXPECT_EQ(defaultsAsked, c.outcome == PathCheckOutcome::kPassed ? 0 : 1);
  if (c.outcome == PathCheckOutcome::kPassed) {
    // A passing options check leaves the folder created on the emulated drive.
    EXPECT_TRUE(folderExists(*m, c.installPath));
  }
}

// Log codes: 0 for a semicolon, star, forward slash or quote, 1 for a drive that is not fixed or
// is absent, 3 for a drive letter without a backslash, 5 for a folder that cannot be created,
// logged with the full built path. A colon inside a folder passes the character test and fails
// only at creation. Every part between backslashes is trimmed, a bare drive root is accepted, and
// kDiskFull logs nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionsPageCheck,
    testing::Values(OptionsCase{"CreatesTheProductFolder", "D:\\Games", PathCheckOutcome::kPassed,
                                "D:\\Games\\Kelvra Screen Recorder\\",
                                "D:\\Games\\Kelvra Screen Recorder\\", ""},
                    OptionsCase{"KeepsTheProductFolderAndAddsTheBackslash",
                                "D:\\Games\\KELVRA SCREEN RECORDER", PathCheckOutcome::kPassed,
                                "D:\\Games\\KELVRA SCREEN RECORDER\\",
                                "D:\\Games\\KELVRA SCREEN RECORDER", ""},
                    OptionsCase{"TrimsEveryPart", " D:\\ My Games \\x ", PathCheckOutcome::kPassed,
                                "D:\\My Games\\x\\Kelvra Screen Recorder\\",
                                "D:\\My Games\\x\\Kelvra Screen Recorder\\", ""},
                    OptionsCase{"AFullStopIsAllowed", "D:\\my.apps", PathCheckOutcome::kPassed,
                                "D:\\my.apps\\Kelvra Screen Recorder\\",
                                "D:\\my.apps\\Kelvra Screen Recorder\\", ""},
                    OptionsCase{"Semicolon", "D:\\a;b", PathCheckOutcome::kInvalidPath,
                                "C:\\before\\", kDefault, "0 FInstallPath: D:\\a;b"},
                    OptionsCase{"Star", " D:\\a*b ", PathCheckOutcome::kInvalidPath, "C:\\before\\",
                                kDefault, "0 FInstallPath: D:\\a*b"},
                    OptionsCase{"Slash", "D:/Games", PathCheckOutcome::kInvalidPath, "C:\\before\\",
                                kDefault, "0 FInstallPath: D:/Games"},
                    OptionsCase{"Quote", "D:\\\"x\"", PathCheckOutcome::kInvalidPath,
                                "C:\\before\\", kDefault, "0 FInstallPath: D:\\\"x\""},
                    OptionsCase{"RemovableDrive", "E:\\Apps", PathCheckOutcome::kInvalidPath,
                                "C:\\before\\", kDefault, "1 FInstallPath: E:\\Apps"},
                    OptionsCase{"NoDrive", "Games", PathCheckOutcome::kInvalidPath, "C:\\before\\",
                                kDefault, "1 FInstallPath: Games"},
                    OptionsCase{"DriveRelative", "D:Games", PathCheckOutcome::kInvalidPath,
                                "C:\\before\\", kDefault, "3 FInstallPath: D:Games"},
                    OptionsCase{"ShortDriveRelative", "D:G", PathCheckOutcome::kInvalidPath,
                                "C:\\before\\", kDefault, "3 FInstallPath: D:G"},
                    OptionsCase{"DriveRootIsFine", "D:\\", PathCheckOutcome::kPassed,
                                "D:\\Kelvra Screen Recorder\\", "D:\\Kelvra Screen Recorder\\", ""},
                    OptionsCase{"FolderCannotBeCreated", "D:\\a:b", PathCheckOutcome::kInvalidPath,
                                "D:\\a:b\\Kelvra Screen Recorder\\", kDefault,
                                "5 FInstallPath: D:\\a:b\\Kelvra Screen Recorder\\"},
                    OptionsCase{"NotEnoughSpace", "F:\\Apps", PathCheckOutcome::kDiskFull,
                                "F:\\Apps\\Kelvra Screen Recorder\\", kDefault, ""}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// After a failed creation the default folder is removed when empty and left alone when it holds a
// file.
TEST(OptionsPageCheckFolders, AFailedCreationRemovesAnEmptyDefaultFolderOnly) {
  TestMachine m(checkMachine());
  const auto empty = m.host(kDefault);
  fs::create_directories(empty);
  checkOptionsPagePath(*m, "D:\\a:b", "", [] { return std::optional<std::string>(kDefault); });
  EXPECT_FALSE(fs::exists(empty));

  m.writeFile(kDefault + "Kelrec.exe", "x");
  checkOptionsPagePath(*m, "D:\\a:b", "", [] { return std::optional<std::string>(kDefault); });
  EXPECT_TRUE(fs::exists(m.host(kDefault + "Kelrec.exe")));
}

// When the callback finds no default the outcome becomes kNoDriveWithRoom, while the log line
// still records the drive failure.
TEST(OptionsPageCheckFolders, NoDriveForTheDefaultEndsTheCheck) {
  TestMachine m(checkMachine());
  const PathCheckResult r =
      checkOptionsPagePath(*m, "E:\\Apps", "", [] { return std::optional<std::string>(); });
  EXPECT_EQ(r.outcome, PathCheckOutcome::kNoDriveWithRoom);
  EXPECT_EQ(r.logLine, "1 FInstallPath: E:\\Apps");
}

}  // namespace
}  // namespace kvr
