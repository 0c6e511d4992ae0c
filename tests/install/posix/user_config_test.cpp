/*
 * Tests where the per-user settings file lives, how the installed product is judged a beta, and
 * how options and the install path are saved to and loaded from that file. Saving sets
 * InstallPath, Deskicon and Taskicon, keeps every other key, writes UTF-16LE and leaves the old
 * file intact when the atomic write fails. Loading fills absent keys with defaults, swaps a saved
 * path failing the drive checks for the checked default, removes an empty folder at the saved path
 * and flags when no drive can take the default.
 */
#include "install/user_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "../install_fixture.h"
#include "base/atomic_file.h"
#include "base/safe_ini_file.h"
#include "base/text.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::drive;
using test::kMiB;
using test::machineWithDrives;
using test::roomyC;
using test::TestMachine;

const std::string kMainIni =
    "C:\\Users\\tester\\AppData\\Roaming\\Kelvra Screen Recorder\\Main.ini";

// Decodes the file to text, since a save writes UTF-16LE.
std::string mainIniText(const TestMachine& m) {
  return decodeText(test::readFileBytes(m.host(kMainIni)));
}

// The beta build adds a suffix to the folder name only; the file name stays Main.ini.
TEST(UserConfig, FileNameForReleaseAndBeta) {
  TestMachine m(machineWithDrives(roomyC()));
  EXPECT_EQ(userConfigFile(*m, false), kMainIni);
  EXPECT_EQ(userConfigFile(*m, true),
            "C:\\Users\\tester\\AppData\\Roaming\\Kelvra Screen Recorder Beta\\Main.ini");
}

// Beta means ver1=1 under [Beta] in Update.ini inside the installed product's Update folder.
TEST(UserConfig, BetaIsReadFromTheInstalledProductsUpdateIni) {
  TestMachine m(machineWithDrives(roomyC() + drive('D', "fixed", 100'000 * kMiB)));
  EXPECT_FALSE(productIsBeta(*m));
  // Without an installation: the 32-bit Program Files folder.
  m.writeFile("C:\\Program Files (x86)\\Kelvra Screen Recorder\\Update\\Update.ini",
              "[Beta]\r\nver1=1\r\n");
  EXPECT_TRUE(productIsBeta(*m));

  const std::string location = "D:\\KSR";
  // Once the uninstall key names D:\KSR, only that folder's Update.ini counts and the one under
  // Program Files (x86) is ignored.
  test::writeUninstallKey(*m, &location);
  EXPECT_FALSE(productIsBeta(*m));
  m.writeFile("D:\\KSR\\Update\\Update.ini", "[Beta]\r\nver1=2\r\n");
  // Any other ver1 value is not beta, and the same keys in a UTF-16LE file are read as well.
  EXPECT_FALSE(productIsBeta(*m));
  m.writeFile("D:\\KSR\\Update\\Update.ini", encodeUtf16LeFile("[Beta]\nver1=1\n"));
  EXPECT_TRUE(productIsBeta(*m));
}

// Loading an absent file gives both options on, no path and no drive warning, and does not create
// the file.
TEST(UserConfig, AbsentFileMeansBothOptionsAndNoPath) {
  TestMachine m(machineWithDrives(roomyC()));
  const LoadedUserConfig loaded = LoadUserConfig(*m, kMainIni);
  EXPECT_TRUE(loaded.options.desktopIcon);
  EXPECT_TRUE(loaded.options.taskbarPin);
  EXPECT_EQ(loaded.installPath, std::nullopt);
  EXPECT_FALSE(loaded.noDriveWithRoom);
  EXPECT_FALSE(fs::exists(m.host(kMainIni)));
}

TEST(UserConfig, SaveAndLoadKeepTheOtherKeys) {
  TestMachine m(machineWithDrives(roomyC() + drive('D', "fixed", 100'000 * kMiB)));
  m.writeFile(kMainIni,
              "[Main]\r\nLanguage=Portuguese(PT-BR)\r\n[Install]\r\nDeskicon=1\r\nOther=keep\r\n"
              "[Product]\r\nRecordFolder=D:\\Videos\r\n");
  ASSERT_TRUE(SaveUserConfig(*m, kMainIni, "D:\\Games\\Kelvra Screen Recorder\\",
                             {.desktopIcon = false, .taskbarPin = true}));
  // The saved file starts with the UTF-16LE byte order mark although the file it replaced was
  // plain bytes.
  EXPECT_TRUE(test::readFileBytes(m.host(kMainIni)).starts_with("\xFF\xFE"));
  const std::string text = mainIniText(m);
  // Keys in other sections and unknown keys in [Install] survive, while Deskicon is overwritten to
  // 0.
  for (const char* line :
       {"Language=Portuguese(PT-BR)", "Other=keep", "RecordFolder=D:\\Videos",
        "InstallPath=D:\\Games\\Kelvra Screen Recorder\\", "Deskicon=0", "Taskicon=1"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }

  const LoadedUserConfig loaded = LoadUserConfig(*m, kMainIni);
  EXPECT_FALSE(loaded.options.desktopIcon);
  EXPECT_TRUE(loaded.options.taskbarPin);
  EXPECT_EQ(loaded.installPath, "D:\\Games\\Kelvra Screen Recorder\\");
}

TEST(UserConfig, SaveCreatesTheFileAndItsFolder) {
  TestMachine m(machineWithDrives(roomyC()));
  // Default options save as both on, written as InstallPath, Deskicon, Taskicon with CRLF line
  // ends.
  ASSERT_TRUE(SaveUserConfig(*m, kMainIni, "C:\\x\\", {}));
  EXPECT_NE(mainIniText(m).find("[Install]\r\nInstallPath=C:\\x\\\r\nDeskicon=1\r\nTaskicon=1"),
            std::string::npos);
}

TEST(UserConfig, AFailedSaveLeavesTheFileAsItWas) {
  TestMachine m(machineWithDrives(roomyC()));
  m.writeFile(kMainIni, "[Main]\r\nLanguage=German\r\n");
  // The hook fails the write just before the rename that would replace the file.
  setAtomicWriteFaultForTesting([](AtomicWriteStep step, const fs::path&) {
    return step == AtomicWriteStep::kBeforeRename
               ? std::make_error_code(std::errc::no_space_on_device)
               : std::error_code();
  });
  const bool saved = SaveUserConfig(*m, kMainIni, "C:\\x\\", {});
  setAtomicWriteFaultForTesting({});
  EXPECT_FALSE(saved);
  EXPECT_EQ(test::readFileBytes(m.host(kMainIni)), "[Main]\r\nLanguage=German\r\n");
}

struct SavedPathCase {
  const char* name;
  std::string saved;
  std::string loaded;
};

class SavedInstallPath : public testing::TestWithParam<SavedPathCase> {};

// Taskicon=0 is read while the absent Deskicon stays on, whatever the saved path.
TEST_P(SavedInstallPath, FallsBackToTheCheckedDefault) {
  const SavedPathCase& c = GetParam();
  TestMachine m(machineWithDrives(roomyC() + drive('D', "fixed", 100'000 * kMiB) +
                                  drive('F', "fixed", 100 * kMiB)));
  m.writeFile(kMainIni, "[Install]\r\nInstallPath=" + c.saved + "\r\nTaskicon=0\r\n");
  const LoadedUserConfig loaded = LoadUserConfig(*m, kMainIni);
  EXPECT_EQ(loaded.installPath, c.loaded);
  EXPECT_TRUE(loaded.options.desktopIcon);
  EXPECT_FALSE(loaded.options.taskbarPin);
}

// A kept path is trimmed and gets its trailing backslash; an empty path, a single character, a
// bare drive root, a drive with 100 MiB and an absent drive all give the checked default on C.
INSTANTIATE_TEST_SUITE_P(
    Table, SavedInstallPath,
    testing::Values(
        SavedPathCase{"Kept", "  D:\\Games\\KSR ", "D:\\Games\\KSR\\"},
        SavedPathCase{"Missing", "", "C:\\Program Files\\Kelvra Screen Recorder\\"},
        SavedPathCase{"OneCharacter", "D", "C:\\Program Files\\Kelvra Screen Recorder\\"},
        SavedPathCase{"ThreeCharacters", "D:\\", "C:\\Program Files\\Kelvra Screen Recorder\\"},
        SavedPathCase{"DriveWithoutRoom", "F:\\Apps",
                      "C:\\Program Files\\Kelvra Screen Recorder\\"},
        SavedPathCase{"NotAFixedDrive", "Q:\\Apps", "C:\\Program Files\\Kelvra Screen Recorder\\"}),
    [](const testing::TestParamInfo<SavedPathCase>& info) { return std::string(info.param.name); });

// Loading removes the saved folder when it is empty and keeps one that holds a file.
TEST(UserConfig, AnEmptyFolderOfTheSavedPathIsRemoved) {
  TestMachine m(machineWithDrives(roomyC() + drive('D', "fixed", 100'000 * kMiB)));
  m.writeFile(kMainIni, "[Install]\r\nInstallPath=D:\\Empty\\\r\n");
  fs::create_directories(m.host("D:\\Empty"));
  m.writeFile("D:\\Full\\Kelrec.exe", "x");
  LoadUserConfig(*m, kMainIni);
  EXPECT_FALSE(fs::exists(m.host("D:\\Empty")));

  m.writeFile(kMainIni, "[Install]\r\nInstallPath=D:\\Full\r\n");
  LoadUserConfig(*m, kMainIni);
  EXPECT_TRUE(fs::exists(m.host("D:\\Full\\Kelrec.exe")));

  // A drive's root is never removed.
  m.writeFile(kMainIni, "[Install]\r\nInstallPath=D:\\\\\r\n");
  fs::remove_all(m.host("D:\\Full"));
  LoadUserConfig(*m, kMainIni);
  // D: is the host folder drive_d under the machine prefix, and it survives with nothing left in
  // it.
  EXPECT_TRUE(fs::is_directory(m.prefix() / "drive_d"));
}

// C has 10 MiB and no other drive exists, so the checked default fails and the load reports it.
TEST(UserConfig, NoDriveForTheDefaultIsReported) {
  TestMachine m(machineWithDrives(drive('C', "fixed", 10 * kMiB)));
  m.writeFile(kMainIni, "[Install]\r\nInstallPath=\r\n");
  EXPECT_TRUE(LoadUserConfig(*m, kMainIni).noDriveWithRoom);
}

}  // namespace
}  // namespace kvr
