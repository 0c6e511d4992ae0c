// The demo setup: its command-line reader on both forms of the installer's lines, and the program
// itself run as a real child over the test machine (emulated or real), the way the installer
// runs it.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo-setup/setup_arguments.h"
#include "demo_setup_run.h"
#include "install/attribution.h"
#include "install/destination_folder.h"
#include "install/install_mark.h"
#include "install/product_constants.h"
#include "install/setup_command_line.h"
#include "platform/registry.h"
#include "platform/system_info.h"
#include "platform/windows_command_line.h"
#include "support/test_machine.h"
#include "test_environment.h"

namespace kvr {
namespace {

using demo::parseSetupArguments;
using demo::SetupArguments;

// Install path of the table cases, which only parse lines; the program tests install under
// installPath, a scratch folder of their own.
const std::string kInstallPath = "C:\\Program Files (x86)\\Kelvra Screen Recorder\\";
// The built programs' file names end so on this system.
const std::string kExecutableSuffix = KVR_EXECUTABLE_SUFFIX;

// What the program sees of a line on the emulated machine: the pieces the C runtime's rules
// make, joined again with blanks.
std::string splitForm(const std::string& line) {
  // The program name in front stands where the split puts argv[0]; argv points into args, which
  // outlives the call.
  std::vector<std::string> args = splitWindowsCommandLine("KVR_Setup.exe " + line);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  return demo::joinArguments(static_cast<int>(argv.size()), argv.data());
}

// One table row: the installer's composed line and what parsing it must give. The input fields run
// as kind, silent, noRestart, install path, extra text, desktop icon and taskbar pin, in the same
// order interactive() below fills them.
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
  // The line is checked as written and as split and rejoined by the emulated runtime, and both
  // forms must parse the same.
  for (const std::string& form : {line, splitForm(line)}) {
    SCOPED_TRACE(form);
    const SetupArguments a = parseSetupArguments(form);
    EXPECT_EQ(a.dir, c.input.installPath);
    // ASSERT ends the test before an absent tasks value is dereferenced.
    ASSERT_TRUE(a.tasks);
    EXPECT_EQ(*a.tasks, c.tasks);
    EXPECT_EQ(a.createTaskbar, c.createTaskbar);
    EXPECT_EQ(a.doNotWriteInsur, c.doNotWriteInsur);
    EXPECT_EQ(a.extra, c.extra);
    EXPECT_TRUE(a.verySilent);
    EXPECT_TRUE(a.uninstall && a.installer);
    // noRestart is expected unless the run is silent and allows a restart, and always for
    // install-only runs. SilentRestartAllowed (silent, noRestart false, downloaded) expects false,
    // while SilentNoRestart gives !(true && false), which is true.
    EXPECT_EQ(a.noRestart, !(c.input.silent && !c.input.noRestart) ||
                               c.input.kind == SetupRunKind::kInstallOnly);
    EXPECT_TRUE(a.unknownSwitches.empty());
  }
}

constexpr auto kDownloaded = SetupRunKind::kDownloaded;
constexpr auto kInstallOnly = SetupRunKind::kInstallOnly;

// In every row createTaskbar follows the taskbar flag, and tasks holds desktopicon exactly when
// the desktop flag is set. doNotWriteInsur is true for downloaded runs and false for install-only
// ones, whose non-empty extra text comes back in extra.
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
  // Case is ignored for switches and task names, and /dir gains a trailing backslash. The empty
  // task after the last comma is dropped, an unknown switch keeps its spelling in unknownSwitches,
  // and a bare word goes to extra.
  const SetupArguments a =
      parseSetupArguments("/verysilent /dir=C:\\Apps /Tasks=\"desktopicon,quicklaunch,\" /LOG x");
  EXPECT_EQ(a.dir, "C:\\Apps\\");
  EXPECT_EQ(*a.tasks, (std::vector<std::string>{"desktopicon", "quicklaunch"}));
  EXPECT_TRUE(a.hasTask("DesktopIcon"));
  EXPECT_EQ(a.unknownSwitches, std::vector<std::string>{"/LOG"});
  EXPECT_EQ(a.extra, std::vector<std::string>{"x"});
  // Without /dir or /tasks, those fields stay absent rather than empty.
  EXPECT_FALSE(parseSetupArguments("/VerySilent").dir);
  EXPECT_FALSE(parseSetupArguments("/VerySilent").tasks);
}

// --- The program -------------------------------------------------------------------------------
//
// Over the emulated machine each test has a fresh one; over the real machine the product's keys,
// its desktop icon and its taskbar pin are the machine's own, so each test clears them before and
// after itself (and the suite runs its tests one at a time), and installs under its own folder.

struct SetupRun {
  int exitCode = -1;
  std::string record;
};

class DemoSetup : public testing::Test {
 protected:
  // The built setup is copied into this test's scratch folder and marked executable for hosts that
  // check the mode. The variables are set here because the child inherits them: the record path,
  // plus a cleared mode and a cleared seconds value.
  DemoSetup() {
    const auto host = machine.writeFile(setup, test::readFileBytes(test::binDir() / kSetupFile));
    std::filesystem::permissions(host, std::filesystem::perms(0755));
    test::setVariable("KVR_DEMO_SETUP_RECORD", record_.string());
    test::setVariable("KVR_DEMO_SETUP_MODE", "");
    test::setVariable("KVR_DEMO_SETUP_SECONDS", "");
    // Cleared before the test as well, since the real machine may keep traces from other runs.
    clearProductTraces();
  }
  ~DemoSetup() override {
    clearProductTraces();
    test::setVariable("KVR_DEMO_SETUP_RECORD", "");
    test::setVariable("KVR_DEMO_SETUP_MODE", "");
    test::setVariable("KVR_DEMO_PRODUCT_RECORD", "");
  }

  void clearProductTraces() {
    // Both registry views are cleared, as a setup may write to either.
    for (const std::uint32_t view : {kKeyWow64_32Key, kKeyWow64_64Key}) {
      TRegistry registry(*machine, kKeyAllAccess | view);
      registry.SetRootKey(RegistryHive::LocalMachine);
      registry.DeleteKey("\\" + std::string(kUninstallKey));
      // The product key itself stays; only its insur value is removed.
      if (registry.OpenKey("\\" + std::string(kProductMachineKey), false)) {
        registry.DeleteValue("insur");
      }
    }
    ClearInstallFinishedMark(*machine);
    std::error_code error;
    // The error_code overloads make a link that is already absent no error.
    std::filesystem::remove(machine.host(desktopIcon()), error);
    std::filesystem::remove(machine.host(taskbarPin()), error);
  }

  SetupRun run(const SetupCommandLineInput& input) {
    SetupRun r;
    r.exitCode = test::runAndWait(*machine, setup, ComposeSetupCommandLine(input), "");
    // Read only after runAndWait returns, so it holds what the child had written by then.
    r.record = test::readFileBytes(record_);
    return r;
  }

  // A downloaded, non-silent run that allows a restart, into this test's installPath, with the two
  // shortcut choices as given.
  SetupCommandLineInput interactive(bool desktopIcon, bool taskbarPin) const {
    return SetupCommandLineInput{kDownloaded, false,       false,     installPath,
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
    // The real machine may keep the key from an earlier run; only the value counts.
    const bool found = registry.OpenKey("\\" + std::string(kProductMachineKey), false) &&
                       registry.ValueExists(name);
    // The sentinel tells a missing value apart from an empty one.
    return found ? registry.ReadString(name) : "<missing>";
  }
  // The uninstall key's values as text, in the given view; "<no key>" without it.
  std::string uninstallValues(std::uint32_t view) {
    TRegistry registry(*machine, kKeyRead | view);
    registry.SetRootKey(RegistryHive::LocalMachine);
    if (!registry.OpenKey("\\" + std::string(kUninstallKey), false)) return "<no key>";
    // The names are read in a fixed order, so one expected string covers all five values.
    std::string text;
    for (const char* name :
         {"InstallLocation", "DisplayName", "DisplayVersion", "Publisher", "UninstallString"}) {
      text += std::string(name) + "=" + registry.ReadString(name) + "\n";
    }
    return text;
  }

  static constexpr const char* kSetupFile = "KVR_Setup.exe";
  // Declared before the members below, whose initialisers call machine.scratchPath and
  // machine.prefix, so it is constructed first.
  test::TestMachine machine;
  const std::string setup = machine.scratchPath("Downloader\\KVR_Setup.exe");
  const std::string installPath = machine.scratchPath("Kelvra Screen Recorder") + "\\";
  // A host path that the test reads directly rather than through the machine.
  std::filesystem::path record_ = machine.prefix() / "setup-record.ini";
};

TEST_F(DemoSetup, InstallsTheProductAndLeavesTheMarks) {
  const SetupRun r = run(interactive(true, true));
  ASSERT_EQ(r.exitCode, 0) << r.record;

  const std::string product = installPath + "Kelrec.exe";
  ASSERT_TRUE(fileAt(product));
  // The installed product must match the built demo product byte for byte.
  EXPECT_EQ(test::readFileBytes(machine.host(product)),
            test::readFileBytes(test::binDir() / ("kvr-demo-product" + kExecutableSuffix)));
  EXPECT_TRUE(fileAt(installPath + "KelvraDownloader.exe"));
  // Read back the way the installer's start-up reads it on the next run.
  EXPECT_EQ(readInstallLocation(*machine), installPath);
  // The default destination offered on the next run must be the same folder.
  EXPECT_EQ(defaultDestination(*machine).folder, installPath);
  // In the 32-bit view only, as a 32-bit setup leaves it.
  EXPECT_EQ(uninstallValues(kKeyWow64_32Key),
            "InstallLocation=" + installPath +
                "\nDisplayName=Kelvra Screen Recorder\nDisplayVersion=4.0.0.0\n"
                "Publisher=Kelvra\nUninstallString=\"" +
                installPath + "unins000.exe\"\n");
  EXPECT_EQ(uninstallValues(kKeyWow64_64Key), "<no key>");
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_TRUE(fileAt(desktopIcon()));
  EXPECT_TRUE(fileAt(taskbarPin()));
  // A shell link: its header size and class.
  const std::string link = test::readFileBytes(machine.host(desktopIcon()));
  // The size check comes first, so the field comparisons below read real bytes.
  ASSERT_GE(link.size(), 76u);
  EXPECT_EQ(link.substr(0, 4), std::string("\x4C\0\0\0", 4));
  EXPECT_EQ(link.substr(4, 16), std::string("\x01\x14\x02\0\0\0\0\0\xC0\0\0\0\0\0\0\x46", 16));
  // The installer writes the attribution itself.
  EXPECT_EQ(machineValue("insur"), "<missing>");

  // The switches must appear in this order on one line of the record, ending with a newline.
  EXPECT_NE(r.record.find("Switches=/VERYSILENT /UNINSTALL /INSTALLER /NORESTART "
                          "/CREATETASKBAR /DONOTWIRTEINSUR\n"),
            std::string::npos)
      << r.record;
  EXPECT_NE(r.record.find("Dir=" + installPath + "\n"), std::string::npos) << r.record;
  EXPECT_NE(r.record.find("Tasks=desktopicon\n"), std::string::npos) << r.record;
}

// The line of an installer run with "/silent /norestart": the setup's own silent base.
TEST_F(DemoSetup, ASilentRunWithoutOptionsLeavesNoIconAndNoPin) {
  const SetupRun r = run({kDownloaded, true, true, installPath, "", false, false});
  ASSERT_EQ(r.exitCode, 0) << r.record;
  // Compared with the interactive run, the silent line adds /SP- and /SUPPRESSMSGBOXES, and lacks
  // /CREATETASKBAR because no pin was asked for.
  EXPECT_NE(r.record.find("Switches=/SP- /VERYSILENT /SUPPRESSMSGBOXES /UNINSTALL /INSTALLER "
                          "/NORESTART /DONOTWIRTEINSUR\n"),
            std::string::npos)
      << r.record;
  EXPECT_TRUE(fileAt(installPath + "Kelrec.exe"));
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_FALSE(fileAt(desktopIcon()));
  EXPECT_FALSE(fileAt(taskbarPin()));
}

TEST_F(DemoSetup, FailModeInstallsNothingAndLeavesAnEarlierMarkAlone) {
  {
    // An earlier successful install is simulated by writing InstallFinished under the current
    // user's product key before the failing run.
    TRegistry registry(*machine);
    registry.SetRootKey(RegistryHive::CurrentUser);
    ASSERT_TRUE(registry.OpenKey("\\Software\\Kelvra Screen Recorder", true));
    registry.WriteInteger("InstallFinished", 1);
  }
  test::setVariable("KVR_DEMO_SETUP_MODE", "fail");
  const SetupRun r = run(interactive(true, true));
  // Fail mode must exit with 1 and install nothing.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(fileAt(installPath + "Kelrec.exe"));
  EXPECT_FALSE(readInstallLocation(*machine));
  // Only clearing the mark before the run tells this failure from the earlier success.
  EXPECT_TRUE(ReadInstallFinishedMark(*machine));
  EXPECT_TRUE(ClearInstallFinishedMark(*machine));
  // The same failing run after clearing must leave the mark cleared, so a failure never writes it.
  EXPECT_EQ(run(interactive(true, true)).exitCode, 1);
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
  // The line was recorded all the same.
  EXPECT_NE(r.record.find("Dir=" + installPath), std::string::npos);
}

TEST_F(DemoSetup, NoMarkModeInstallsButLeavesNoMark) {
  test::setVariable("KVR_DEMO_SETUP_MODE", "nomark");
  // The product and its install location are written, but the finished mark is not.
  EXPECT_EQ(run(interactive(false, false)).exitCode, 0);
  EXPECT_TRUE(fileAt(installPath + "Kelrec.exe"));
  EXPECT_EQ(readInstallLocation(*machine), installPath);
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

TEST_F(DemoSetup, AnInstallOnlyRunPassesItsSourceToTheSetup) {
  // In an install-only run the setup stores the extra text as insur; the downloaded run above
  // leaves that value missing.
  const SetupRun r = run({kInstallOnly, false, false, installPath, "ab", false, false});
  EXPECT_EQ(r.exitCode, 0) << r.record;
  EXPECT_NE(r.record.find("Extra=ab\n"), std::string::npos) << r.record;
  EXPECT_EQ(machineValue("insur"), "ab");
  EXPECT_EQ(readInstallLocation(*machine), installPath);
}

TEST_F(DemoSetup, AnUnknownModeIsAnError) {
  test::setVariable("KVR_DEMO_SETUP_MODE", "maybe");
  // An unrecognised mode exits with 2 and leaves no mark.
  EXPECT_EQ(run(interactive(false, false)).exitCode, 2);
  EXPECT_FALSE(ReadInstallFinishedMark(*machine));
}

// A folder and an argument outside any ANSI code page reach the setup and the product whole.
TEST_F(DemoSetup, TheInstalledProductStartsInItsFolder) {
  const std::string folder =
      machine.scratchPath("Kelvra") + "\\\u0417\u0430\u043f\u0438\u0441\u044c \u5f55\\";
  SetupCommandLineInput input = interactive(false, false);
  input.installPath = folder;
  ASSERT_EQ(run(input).exitCode, 0);
  EXPECT_EQ(readInstallLocation(*machine), folder);

  const auto productRecord = machine.prefix() / "product-record";
  test::setVariable("KVR_DEMO_PRODUCT_RECORD", productRecord.string());
  // The quotes make b c a single argument; the product records its working folder and each
  // argument it got.
  EXPECT_EQ(test::runAndWait(*machine, folder + "Kelrec.exe", "a \"b c\" \u00e9\u5f55", folder), 0);
  // canonical resolves links and dot segments in the host folder, so the comparison uses the
  // resolved form; its UTF-8 bytes are compared with the record.
  const std::u8string host = std::filesystem::canonical(machine.host(folder)).u8string();
  EXPECT_EQ(test::readFileBytes(productRecord),
            "WorkingFolder=" + std::string(host.begin(), host.end()) +
                "\nArg1=a\nArg2=b c\nArg3=\u00e9\u5f55\n");
}

}  // namespace
}  // namespace kvr
