// Running the setup and waiting for it, over either machine: on POSIX the setup is a script, on
// Windows a small program (recording_setup.h of each system).
#include "install/setup_process.h"

#include <gtest/gtest.h>

#include "parts_fixture.h"
#include "recording_setup.h"

namespace kvr {
namespace {

using test::TestMachine;

// Each test gets a fresh test machine with the setup path in its scratch folder, a wait round that
// only counts its calls, and a closing query that never asks to stop.
class SetupProcess : public testing::Test {
 protected:
  TestMachine machine;
  // A Windows-style path on the test machine; machine.host maps it to the real file the recording
  // setup is copied to.
  const std::string setup = machine.scratchPath("Downloader\\KVR_Setup.exe");

  std::filesystem::path recordingSetup() { return test::writeRecordingSetup(machine, setup); }
  std::vector<std::string> recorded(const std::filesystem::path& record) {
    return splitLines(test::readFileBytes(record));
  }

  int rounds = 0;
  // Counts rounds of the wait loop, so a test can see how long a wait went on, or that it never
  // began.
  WaitRound round = [this] { ++rounds; };
  ClosingQuery notClosing = [] { return false; };
};

TEST_F(SetupProcess, RunHiddenWaitsForTheSetupInItsOwnFolder) {
  const auto record = recordingSetup();
  EXPECT_TRUE(RunHiddenAndWait(*machine, setup, "/VerySilent /DIR=\"C:\\P\\\"", notClosing, round));
  const auto lines = recorded(record);
  ASSERT_GE(lines.size(), 2u);
  // The first recorded line is the setup's working folder, which must be the folder holding the
  // setup. canonical resolves the host path so the two compare like for like.
  EXPECT_EQ(std::filesystem::path(lines[0]),
            std::filesystem::canonical(machine.host(setup).parent_path()));
  // Arguments arrive one per line, so the first one is /VerySilent alone and the quoted /DIR
  // follows it.
  EXPECT_EQ(lines[1], "/VerySilent");
}

TEST_F(SetupProcess, ThroughTheShellTheSetupAlsoEndsBeforeTheWaitDoes) {
  const auto record = recordingSetup();
  EXPECT_TRUE(SynWaitForProcessEndShellExecute(*machine, setup, "/TASKS=\"\" /CreateTaskbar",
                                               notClosing, round));
  const auto lines = recorded(record);
  // The folder plus two arguments: the quoted empty task list stayed one argument, and the setup
  // had written its record before the wait returned.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "/CreateTaskbar");
}

TEST_F(SetupProcess, AMissingSetupIsNotWaitedFor) {
  EXPECT_FALSE(RunHiddenAndWait(*machine, setup, "", notClosing, round));
  EXPECT_FALSE(SynWaitForProcessEndShellExecute(*machine, setup, "", notClosing, round));
  // A missing file is refused before the wait loop, so no round ran for either call.
  EXPECT_EQ(rounds, 0);
}

TEST_F(SetupProcess, ClosingTheWindowEndsTheWaitAndLeavesTheSetupRunning) {
  const auto release = test::writeWaitingSetup(machine, setup);
  int calls = 0;
  // The closing query answers true on its fourth call, so the wait stops after three rounds and
  // still reports success.
  EXPECT_TRUE(RunHiddenAndWait(
      *machine, setup, "", [&] { return ++calls > 3; }, round));
  // Three rounds, then the window closed: the setup had not ended, it was waiting for release.
  EXPECT_EQ(rounds, 3);
  // Lets the setup end and waits for it, so its folder goes with the test.
  test::releaseWaitingSetup(machine, setup, release);
}

TEST_F(SetupProcess, TheLoopRoundRunsPendingWork) {
  struct CountingLoop final : EventLoop {
    int pending = 0;
    void post(Task) override {}
    TimerId startTimer(std::chrono::milliseconds, Task, bool) override { return 1; }
    void stopTimer(TimerId) override {}
    void processPending() override { ++pending; }
    void run() override {}
    void quit() override {}
    bool running() const override { return true; }
  } loop;
  // The round built by LoopWaitRound processes the loop's pending work once per call.
  LoopWaitRound(loop)();
  EXPECT_EQ(loop.pending, 1);
}

}  // namespace
}  // namespace kvr
