// One setup run with its verdict: the "InstallFinished" mark that the setup leaves decides, and a
// run without it leaves the mark of an earlier installation as it was.
#include "install/setup_run.h"

#include <gtest/gtest.h>

#include "install/install_mark.h"
#include "install/product_constants.h"
#include "install_fixture.h"
#include "parts_fixture.h"
#include "platform/registry.h"
#include "recording_setup.h"

namespace kvr {
namespace {

using test::TestMachine;

void writeMark(Machine& machine, std::int32_t value) {
  TRegistry registry(machine, kKeyAllAccess | kKeyWow64_32Key);
  registry.SetRootKey(RegistryHive::CurrentUser);
  ASSERT_TRUE(registry.OpenKey("\\" + std::string(kProductUserKey), true));
  registry.WriteInteger(std::string(kInstallFinishedValue), value);
}

class SetupRunTest : public testing::Test {
 protected:
  // The setup "marks" the installation while it runs when marks is set: the wait's first look
  // at the closing query writes the mark, as the real setup does before it ends.
  SetupRunRequest request(bool marks) {
    SetupRunRequest r;
    r.setupFile = setup;
    r.commandLine = "/VerySilent";
    r.closing = [this, marks] {
      if (marks && !marked_) {
        marked_ = true;
        writeMark(*machine, 1);
      }
      return false;
    };
    r.waitRound = [] {};
    return r;
  }

  TestMachine machine;
  test::ProductUserKeyRemoved removed{*machine};
  const std::string setup = machine.scratchPath("setups\\setup.exe");
  bool marked_ = false;
};

TEST_F(SetupRunTest, TheMarkDecidesAndAFailedRunKeepsTheEarlierOne) {
  test::writeRecordingSetup(machine, setup);
  writeMark(*machine, 1);

  SetupRun run(*machine);
  EXPECT_TRUE(run.runGiven(request(false)));
  EXPECT_FALSE(run.running());
  // The earlier mark was cleared for the run and comes back with the failure.
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  EXPECT_FALSE(run.concludeInstalled());
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));

  EXPECT_TRUE(run.runDownloaded(request(true), "", false));
  EXPECT_TRUE(run.concludeInstalled());
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
}

TEST_F(SetupRunTest, AMissingGivenSetupIsNotRunAndLeavesNoMarkBehind) {
  SetupRun run(*machine);
  EXPECT_FALSE(run.runGiven(request(true)));
  EXPECT_FALSE(marked_) << "no wait without a setup";
  EXPECT_FALSE(run.concludeInstalled());
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

}  // namespace
}  // namespace kvr
