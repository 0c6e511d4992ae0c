// The default destination over whatever machine the tests run on: the product's uninstall key
// decides. The tests that set drives and free space are in posix/folders_test.cpp.
#include "install/destination_folder.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "install_fixture.h"
#include "platform/system_info.h"

namespace kvr {
namespace {

using test::TestMachine;
using test::UninstallKeyRemoved;

// With the uninstall key removed, the folder is expected to be Program Files plus the product
// folder. The base must not end in " (x86)", and it may equal the reported Program Files folder
// either as it is or with " (x86)" added.
TEST(DefaultDestination, WithoutAnInstallationTheNativeProgramFiles) {
  TestMachine m;
  UninstallKeyRemoved removed(*m);
  const DefaultDestination destination = defaultDestination(*m);
  EXPECT_FALSE(destination.alreadyInstalled);
  EXPECT_EQ(readInstallLocation(*m), std::nullopt);
  // The machine's Program Files folder without " (x86)", as a 32-bit installer would see it.
  const std::string suffix = "\\Kelvra Screen Recorder\\";
  ASSERT_TRUE(destination.folder.ends_with(suffix)) << destination.folder;
  // Cuts the product suffix off, for example "C:\\Program Files\\Kelvra Screen Recorder\\" leaves
  // "C:\\Program Files".
  const std::string base = destination.folder.substr(0, destination.folder.size() - suffix.size());
  EXPECT_FALSE(base.ends_with(" (x86)")) << base;
  const std::string programFiles = GetSpecialFolder(*m, CSIDL_PROGRAM_FILES);
  EXPECT_TRUE(equalsIgnoreCase(programFiles, base) ||
              equalsIgnoreCase(programFiles, base + " (x86)"))
      << programFiles << " / " << base;
}

TEST(DefaultDestination, AnExistingInstallationDecides) {
  TestMachine m;
  UninstallKeyRemoved removed(*m);
  const std::string location = "D:\\Apps\\My.Recorder";
  // The location is written without a trailing backslash; the expected folder has one appended.
  test::writeUninstallKey(*m, &location);
  const DefaultDestination destination = defaultDestination(*m);
  EXPECT_TRUE(destination.alreadyInstalled);
  EXPECT_EQ(destination.folder, "D:\\Apps\\My.Recorder\\");
}

TEST(DefaultDestination, AnInstallationWithoutLocationStillCounts) {
  TestMachine m;
  UninstallKeyRemoved removed(*m);
  // This is read before the key exists, so it is the default for a machine without an
  // installation.
  const std::string fresh = defaultDestination(*m).folder;
  test::writeUninstallKey(*m, nullptr);
  const DefaultDestination destination = defaultDestination(*m);
  EXPECT_TRUE(destination.alreadyInstalled);
  EXPECT_EQ(destination.folder, fresh);
}

TEST(DefaultDestination, OnlyThe32BitViewIsRead) {
  TestMachine m;
  UninstallKeyRemoved removed(*m);
  // Writes the key through the 64-bit view only, while writeUninstallKey uses the 32-bit view;
  // defaultDestination is expected not to see this write.
  TRegistry registry(*m, kKeyAllAccess | kKeyWow64_64Key);
  registry.SetRootKey(RegistryHive::LocalMachine);
  ASSERT_TRUE(registry.OpenKey("\\" + std::string(kUninstallKey), true));
  registry.WriteString("InstallLocation", "D:\\Elsewhere");
  EXPECT_FALSE(defaultDestination(*m).alreadyInstalled);
}

}  // namespace
}  // namespace kvr
