// Drives, free space and the folders that move with them, over emulated machines with set drive
// tables. (The uninstall key's say over the destination is in destination_folder_test.cpp.)
#include <gtest/gtest.h>

#include "../install_fixture.h"
#include "install/destination_folder.h"
#include "install/download_folder.h"
#include "install/free_space.h"

namespace kvr {
namespace {

using test::drive;
using test::kMiB;
using test::machineWithDrives;
using test::roomyC;
using test::TestMachine;

// CheckDiskSpace returns true when the drive is unfit, so false is the passing answer; only a bare
// drive letter, with or without a backslash and in either case, can pass.
TEST(FreeSpace, ADriveIsUnfitWhenNotFixedOrShortOfRoom) {
  TestMachine m(machineWithDrives(
      drive('C', "fixed", 700 * kMiB) + drive('D', "fixed", 700 * kMiB - 1) +
      drive('E', "removable", 100'000 * kMiB) + drive('F', "remote", 100'000 * kMiB) +
      drive('G', "cdrom", 100'000 * kMiB)));
  // Room equal to the request is enough: C holds exactly 700 MiB, while D, one byte less, fails.
  EXPECT_FALSE(CheckDiskSpace(*m, "C:", 700 * kMiB));
  EXPECT_FALSE(CheckDiskSpace(*m, "c:\\", 700 * kMiB));
  EXPECT_TRUE(CheckDiskSpace(*m, "D:", 700 * kMiB));
  EXPECT_FALSE(CheckDiskSpace(*m, "D:", 120 * kMiB));
  // Non-fixed or absent drives, empty text, a path below a drive and a share name all fail even
  // for one byte.
  for (const char* unfit : {"E:", "F:", "G:", "H:", "", "C:\\x", "\\\\server\\share"}) {
    EXPECT_TRUE(CheckDiskSpace(*m, unfit, 1)) << unfit;
  }
}

// Only the drive letter changes, to the first fixed drive in table order with room: 120 MiB skips
// C (100 MiB) and removable D for E, and 700 MiB goes on to F.
TEST(FreeSpace, PathsMoveToTheFirstFixedDriveWithRoom) {
  TestMachine m(
      machineWithDrives(drive('C', "fixed", 100 * kMiB) + drive('D', "removable", 100'000 * kMiB) +
                        drive('E', "fixed", 500 * kMiB) + drive('F', "fixed", 800 * kMiB)));
  EXPECT_EQ(moveToDriveWithRoom(*m, "C:\\ProgramData\\x\\", 120 * kMiB), "E:\\ProgramData\\x\\");
  EXPECT_EQ(moveToDriveWithRoom(*m, "c:\\Program Files\\x\\", 700 * kMiB),
            "F:\\Program Files\\x\\");
  // When no drive holds the size, or the path has no drive, it comes back unchanged.
  EXPECT_EQ(moveToDriveWithRoom(*m, "C:\\x\\", 900 * kMiB), "C:\\x\\");
  EXPECT_EQ(moveToDriveWithRoom(*m, "x\\y", 1), "x\\y");
}

// The download folder needs 120 MiB: C at 119 hands over to D at 120, and a removable drive is
// never chosen.
TEST(DownloadFolder, LivesInProgramDataOrMovesToADriveWithRoom) {
  {
    TestMachine m(machineWithDrives(roomyC()));
    EXPECT_EQ(GetDownloadPath(*m), "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\");
  }
  {
    TestMachine m(
        machineWithDrives(drive('C', "fixed", 119 * kMiB) + drive('D', "fixed", 120 * kMiB)));
    EXPECT_EQ(GetDownloadPath(*m), "D:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\");
  }
  {
    TestMachine m(machineWithDrives(drive('C', "fixed", 119 * kMiB) +
                                    drive('D', "removable", 100'000 * kMiB)));
    EXPECT_EQ(GetDownloadPath(*m), std::nullopt);
  }
}

// Without a recorded installation the default is Program Files on 64-bit and 32-bit machines
// alike.
TEST(DefaultDestination, ProgramFilesWithoutAnInstallation) {
  TestMachine m64(machineWithDrives(roomyC()));
  EXPECT_EQ(defaultDestination(*m64).folder, "C:\\Program Files\\Kelvra Screen Recorder\\");
  EXPECT_FALSE(defaultDestination(*m64).alreadyInstalled);
  EXPECT_EQ(readInstallLocation(*m64), std::nullopt);

  TestMachine m32(machineWithDrives(roomyC(), "Is64Bit=0\n"));
  EXPECT_EQ(defaultDestination(*m32).folder, "C:\\Program Files\\Kelvra Screen Recorder\\");
}

// The checked default needs 700 MiB, moving from C at 699 to D at 700 and giving up when D has 10.
TEST(CheckedDefaultDestination, MovesToADriveWithRoomOrGivesUp) {
  {
    TestMachine m(machineWithDrives(roomyC()));
    EXPECT_EQ(GetVDXSetupPath(*m), "C:\\Program Files\\Kelvra Screen Recorder\\");
  }
  {
    TestMachine m(
        machineWithDrives(drive('C', "fixed", 699 * kMiB) + drive('D', "fixed", 700 * kMiB)));
    EXPECT_EQ(GetVDXSetupPath(*m), "D:\\Program Files\\Kelvra Screen Recorder\\");
  }
  {
    TestMachine m(
        machineWithDrives(drive('C', "fixed", 699 * kMiB) + drive('D', "fixed", 10 * kMiB)));
    EXPECT_EQ(GetVDXSetupPath(*m), std::nullopt);
  }
}

}  // namespace
}  // namespace kvr
