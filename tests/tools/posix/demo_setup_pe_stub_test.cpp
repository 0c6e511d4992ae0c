// The demo setup's PE stub: an emulated machine runs an executable image through the program its
// configuration names, so serving the stub as the setup behaves like serving the setup itself.
#include <gtest/gtest.h>

#include "demo_setup_run.h"
#include "install/destination_folder.h"
#include "install/install_mark.h"
#include "install/setup_command_line.h"
#include "package/verification.h"
#include "support/test_machine.h"
#include "test_environment.h"

namespace kvr {
namespace {

TEST(DemoSetupPeStub, RunsThroughTheMachinesPeRunner) {
  const std::string installPath = "C:\\Program Files (x86)\\Kelvra Screen Recorder\\";
  const std::string setup = "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\KVR_Setup.exe";
  test::TestMachine machine("[Windows]\nUserName=tester\n[Programs]\nPeRunner=\"" +
                            (test::binDir() / "kvr-demo-setup").string() + "\"\n");
  const auto record = machine.prefix() / "setup-record.ini";
  test::setVariable("KVR_DEMO_SETUP_RECORD", record.string());
  const auto stub =
      machine.writeFile(setup, test::readFileBytes(test::binDir() / "KVR_Setup_pe.exe"));
  // What the installer checks before it runs a setup whose MD5 was not known.
  EXPECT_EQ(GetImageKind(stub), kExecutableImage);
  EXPECT_EQ(PathSize(stub), 4096u);

  const SetupCommandLineInput input{
      SetupRunKind::kDownloaded, false, false, installPath, "", true, false};
  EXPECT_EQ(test::runAndWait(*machine, setup, ComposeSetupCommandLine(input), ""), 0);
  EXPECT_EQ(readInstallLocation(*machine), installPath);
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  // The stub's own path is not part of the line the setup read.
  const std::string line = test::readFileBytes(record);
  EXPECT_EQ(line.find("KVR_Setup"), std::string::npos) << line;
  EXPECT_NE(line.find("Dir=" + installPath + "\n"), std::string::npos) << line;
  test::setVariable("KVR_DEMO_SETUP_RECORD", "");
}

}  // namespace
}  // namespace kvr
