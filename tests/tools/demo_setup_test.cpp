// The demo setup: its command-line reader on both forms of the installer's lines, and the program
// itself run as a real child on a fresh machine prefix, the way the installer runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "demo-setup/setup_arguments.h"
#include "install/attribution.h"
#include "install/destination_folder.h"
#include "install/install_mark.h"
#include "install/setup_command_line.h"
#include "package/verification.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/windows_command_line.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

using demo::parseSetupArguments;
using demo::SetupArguments;

const std::string kInstallPath = "C:\\Program Files (x86)\\Kelvra Screen Recorder\\";

// What the program sees of a line on the emulated machine: the pieces the C runtime's rules
// make, joined again with blanks.
std::string splitForm(const std::string& line) {
  std::vector<std::string> args = splitWindowsCommandLine("KVR_Setup.exe " + line);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return demo::joinArguments(static_cast<int>(argv.size()), argv.data());
}

struct ReadCase {
  const char* name;
  SetupCommandLineInput input;
  std::vector<std::string> tasks;
  bool createTaskbar;
  bool doNotWriteInsur;
  std::vector<std::string> extra;
};

// Tests are named after the case; its bytes say nothing.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadsTheInstallersLines : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsTheInstallersLines, InBothForms) {
  const ReadCase& c = GetParam();
  const std::string line = ComposeSetupCommandLine(c.input);
  for (const std::string& form : {line, splitForm(line)}) {
    SCOPED_TRACE(form);
    const SetupArguments a = parseSetupArguments(form);
    EXPECT_EQ(a.dir, c.input.installPath);
    ASSERT_TRUE(a.tasks);
    EXPECT_EQ(*a.tasks, c.tasks);
    EXPECT_EQ(a.createTaskbar, c.createTaskbar);
    EXPECT_EQ(a.doNotWriteInsur, c.doNotWriteInsur);
    EXPECT_EQ(a.extra, c.extra);
    EXPECT_TRUE(a.verySilent);
    EXPECT_TRUE(a.uninstall && a.installer);
    EXPECT_EQ(a.noRestart, !(c.input.silent && !c.input.noRestart) ||
                               c.input.kind == SetupRunKind::kInstallOnly);
    EXPECT_TRUE(a.unknownSwitches.empty());
  }
}

constexpr auto kDownloaded = SetupRunKind::kDownloaded;
constexpr auto kInstallOnly = SetupRunKind::kInstallOnly;

INSTANTIATE_TEST_SUITE_P(
    Table, ReadsTheInstallersLines,
    testing::Values(ReadCase{"Interactive",
                             {kDownloaded, false, false, kInstallPath, "", true, true},
                             {"desktopicon"},
                             true,
                             true,
                             {}},
                    ReadCase{"InteractiveNoOptions",
                             {kDownloaded, false, false, kInstallPath, "", false, false},
                             {},
                             false,
                             true,
                             {}},
                    ReadCase{"SilentNoRestart",
                             {kDownloaded, true, true, "D:\\Apps\\KVR\\", "", true, false},
                             {"desktopicon"},
                             false,
                             true,
                             {}},
                    ReadCase{"SilentRestartAllowed",
                             {kDownloaded, true, false, "D:\\A B\\", "", false, true},
                             {},
                             true,
                             true,
                             {}},
                    ReadCase{"InstallOnlyWithInsur",
                             {kInstallOnly, false, false, kInstallPath, "ab", false, false},
                             {},
                             false,
                             false,
                             {"ab"}},
                    ReadCase{"InstallOnlyBoth",
                             {kInstallOnly, false, false, "E:\\x\\", "", true, true},
                             {"desktopicon"},
                             true,
                             false,
                             {}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(ReadsSetupSwitches, IgnoringCaseAndKeepingWhatItDoesNotKnow) {
  const SetupArguments a =
      parseSetupArguments("/verysilent /dir=C:\\Apps /Tasks=\"desktopicon,quicklaunch,\" /LOG x");
  EXPECT_EQ(a.dir, "C:\\Apps\\");
  EXPECT_EQ(*a.tasks, (std::vector<std::string>{"desktopicon", "quicklaunch"}));
  EXPECT_TRUE(a.hasTask("DesktopIcon"));
  EXPECT_EQ(a.unknownSwitches, std::vector<std::string>{"/LOG"});
  EXPECT_EQ(a.extra, std::vector<std::string>{"x"});
  EXPECT_FALSE(parseSetupArguments("/VerySilent").dir);
  EXPECT_FALSE(parseSetupArguments("/VerySilent").tasks);
}

// --- The program -------------------------------------------------------------------------------

struct SetupRun {
  int exitCode = -1;
  std::string record;
};

class DemoSetup : public testing::Test {
 protected:
  const std::string setup = "C:\\ProgramData\\Kelvra Screen Recorder\\Downloader\\KVR_Setup.exe";

  DemoSetup() {
    const std::string bytes = test::readFileBytes(test::binDir() / "KVR_Setup.exe");
    const auto host = machine.writeFile(setup, bytes);
    chmod(host.c_str(), 0755);
    setenv("KVR_DEMO_SETUP_RECORD", record_.c_str(), 1);
    unsetenv("KVR_DEMO_SETUP_MODE");
    unsetenv("KVR_DEMO_SETUP_SECONDS");
  }
  ~DemoSetup() override {
    unsetenv("KVR_DEMO_SETUP_RECORD");
    unsetenv("KVR_DEMO_SETUP_MODE");
    unsetenv("KVR_DEMO_PRODUCT_RECORD");
  }

  // Runs a program through the shell as the installer does, and waits for it to end.
  static int runAndWait(Machine& m, const std::string& file, const std::string& parameters,
                        const std::string& directory) {
    std::unique_ptr<Process> process;
    const int result = m.shellExecute("\"" + file + "\"", parameters, directory, &process);
    if (result <= 32 || !process) return -100 - result;
    for (int i = 0; i < 6000 && !process->finished(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return process->finished() ? process->exitCode() : -1;
  }

  SetupRun run(const SetupCommandLineInput& input) {
    SetupRun r;
    r.exitCode = runAndWait(*machine, setup, ComposeSetupCommandLine(input), "");
    r.record = test::readFileBytes(record_);
    return r;
  }

  static SetupCommandLineInput interactive(bool desktopIcon, bool taskbarPin) {
    return SetupCommandLineInput{kDownloaded, false,       false,     kInstallPath,
                                 "",          desktopIcon, taskbarPin};
  }

  bool fileAt(const std::string& windowsPath) {
    std::error_code error;
    return std::filesystem::is_regular_file(machine.host(windowsPath), error);
  }
  std::string desktopIcon() {
    return GetSpecialFolder(*machine, CSIDL_DESKTOPDIRECTORY) + "\\Kelvra Screen Recorder.lnk";
  }
  std::string taskbarPin() {
    return GetSpecialFolder(*machine, CSIDL_APPDATA) +
           "\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar\\Kelvra Screen "
           "Recorder.lnk";
  }
  std::string machineValue(const std::string& name) {
    TRegistry registry(*machine, kKeyRead | kKeyWow64_32Key);
    registry.SetRootKey(RegistryHive::LocalMachine);
    if (!registry.OpenKey("\\" + std::string(kProductMachineKey), false)) return "<no key>";
    return registry.ValueExists(name) ? registry.ReadString(name) : "<missing>";
  }

  test::TestMachine machine;
  std::filesystem::path record_ = machine.prefix() / "setup-record.ini";
};

TEST_F(DemoSetup, InstallsTheProductAndLeavesTheMarks) {
  const SetupRun r = run(interactive(true, true));
  ASSERT_EQ(r.exitCode, 0) << r.record;

  const std::string product = kInstallPath + "Kelrec.exe";
  ASSERT_TRUE(fileAt(product));
  EXPECT_EQ(test::readFileBytes(machine.host(product)),
            test::readFileBytes(test::binDir() / "kvr-demo-product"));
  // Read back the way the installer's start-up reads it on the next run.
  EXPECT_EQ(readInstallLocation(*machine), kInstallPath);
  EXPECT_EQ(defaultDestination(*machine).folder, kInstallPath);
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_TRUE(fileAt(desktopIcon()));
  EXPECT_TRUE(fileAt(taskbarPin()));
  // The installer writes the attribution itself.
  EXPECT_EQ(machineValue("insur"), "<no key>");

  EXPECT_NE(r.record.find("Switches=/VERYSILENT /UNINSTALL /INSTALLER /NORESTART "
                          "/CREATETASKBAR /DONOTWIRTEINSUR\n"),
            std::string::npos)
      << r.record;
  EXPECT_NE(r.record.find("Dir=" + kInstallPath + "\n"), std::string::npos) << r.record;
  EXPECT_NE(r.record.find("Tasks=desktopicon\n"), std::string::npos) << r.record;
}

TEST_F(DemoSetup, WithoutOptionsNoIconAndNoPin) {
  ASSERT_EQ(run(interactive(false, false)).exitCode, 0);
  EXPECT_TRUE(fileAt(kInstallPath + "Kelrec.exe"));
  EXPECT_FALSE(fileAt(desktopIcon()));
  EXPECT_FALSE(fileAt(taskbarPin()));
}

TEST_F(DemoSetup, FailModeInstallsNothingAndLeavesAnEarlierMarkAlone) {
  {
    TRegistry registry(*machine);
    registry.SetRootKey(RegistryHive::CurrentUser);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", true));
    registry.WriteInteger("InstallFinished", 1);
  }
  setenv("KVR_DEMO_SETUP_MODE", "fail", 1);
  const SetupRun r = run(interactive(true, true));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fileAt(kInstallPath + "Kelrec.exe"));
  EXPECT_FALSE(readInstallLocation(*machine));
  // Only clearing the mark before the run tells this failure from the earlier success.
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_TRUE(ClearInstallFinishedMark(*machine));
  EXPECT_EQ(run(interactive(true, true)).exitCode, 1);
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  // The line was recorded all the same.
  EXPECT_NE(r.record.find("Dir=" + kInstallPath), std::string::npos);
}

TEST_F(DemoSetup, NoMarkModeInstallsButLeavesNoMark) {
  setenv("KVR_DEMO_SETUP_MODE", "nomark", 1);
  EXPECT_EQ(run(interactive(false, false)).exitCode, 0);
  EXPECT_TRUE(fileAt(kInstallPath + "Kelrec.exe"));
  EXPECT_EQ(readInstallLocation(*machine), kInstallPath);
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

TEST_F(DemoSetup, AnInstallOnlyRunPassesItsSourceToTheSetup) {
  const SetupRun r = run({kInstallOnly, false, false, "C:\\Kelvra\\", "ab", false, false});
  EXPECT_EQ(r.exitCode, 0) << r.record;
  EXPECT_NE(r.record.find("Extra=ab\n"), std::string::npos) << r.record;
  EXPECT_EQ(machineValue("insur"), "ab");
  EXPECT_EQ(readInstallLocation(*machine), "C:\\Kelvra\\");
}

TEST_F(DemoSetup, AnUnknownModeIsAnError) {
  setenv("KVR_DEMO_SETUP_MODE", "maybe", 1);
  EXPECT_EQ(run(interactive(false, false)).exitCode, 2);
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

TEST_F(DemoSetup, TheInstalledProductStartsInItsFolder) {
  ASSERT_EQ(run(interactive(false, false)).exitCode, 0);
  const auto productRecord = machine.prefix() / "product-record";
  setenv("KVR_DEMO_PRODUCT_RECORD", productRecord.c_str(), 1);
  EXPECT_EQ(runAndWait(*machine, kInstallPath + "Kelrec.exe", "", kInstallPath), 0);
  const std::string folder = std::filesystem::canonical(machine.host(kInstallPath)).string();
  EXPECT_EQ(test::readFileBytes(productRecord), "WorkingFolder=" + folder + "\n");
}

TEST_F(DemoSetup, ItsPeStubRunsThroughTheMachinesPeRunner) {
  test::TestMachine peMachine("[Windows]\nUserName=tester\n[Programs]\nPeRunner=\"" +
                              (test::binDir() / "kvr-demo-setup").string() + "\"\n");
  const auto stub =
      peMachine.writeFile(setup, test::readFileBytes(test::binDir() / "KVR_Setup_pe.exe"));
  // What the installer checks before it runs a setup whose MD5 was not known.
  EXPECT_EQ(GetImageKind(stub), kExecutableImage);
  EXPECT_EQ(PathSize(stub), 4096u);

  EXPECT_EQ(runAndWait(*peMachine, setup, ComposeSetupCommandLine(interactive(true, false)), ""),
            0);
  EXPECT_EQ(readInstallLocation(*peMachine), kInstallPath);
  EXPECT_TRUE(ReadInstallFinishedMark(*peMachine));
  EXPECT_NE(test::readFileBytes(record_).find("Dir=" + kInstallPath + "\n"), std::string::npos);
}

}  // namespace
}  // namespace kvr
