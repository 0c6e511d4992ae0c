/*
 * Checks, case by case, the exact command line ComposeSetupCommandLine builds for the setup from a
 * SetupCommandLineInput. Each LineCase pairs one input with the whole expected string, and the
 * parameterized suite compares the two character for character. The table covers the interactive
 * and silent bases of downloaded runs, install-only runs with and without an extra argument, the
 * desktop-icon and taskbar options, and a folder that contains a percent sign.
 */
#include "install/setup_command_line.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

// The folder ends in a backslash, so each expected /DIR value ends in a backslash followed by the
// closing quote.
const std::string kPath = "C:\\Program Files\\Kelvra Screen Recorder\\";
// Across this table, every downloaded run ends in /DoNotWirteInsur and drops the extra argument.
// An install-only run never ends that way and puts the extra argument, when it is not empty,
// before /TASKS.
constexpr auto kDownloaded = SetupRunKind::kDownloaded;
constexpr auto kInstallOnly = SetupRunKind::kInstallOnly;

// One row of the table: the test name, the input, and the full command line expected for it.
struct LineCase {
  const char* name;
  // Braced in the table as: run kind; two flags that pick the base (silent, then whether the
  // silent base keeps /NORESTART); the folder; an extra argument; then the desktop-icon and
  // taskbar options.
  SetupCommandLineInput input;
  std::string line;
};

// Tests are named after the case; its bytes say nothing.
void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.name;
}

// Parameterized over LineCase. The name generator below uses each case's name, so names must be
// unique, valid test identifiers.
class SetupLine : public testing::TestWithParam<LineCase> {};

TEST_P(SetupLine, IsComposedCharacterForCharacter) {
  // Whole-string equality, so a change in spacing, quoting or switch order fails just as a missing
  // switch does.
  EXPECT_EQ(ComposeSetupCommandLine(GetParam().input), GetParam().line);
}

// Trace for SilentWithoutNoRestart: the silent base "/sp- /verysilent /suppressmsgboxes", then the
// quoted folder and /UNINSTALL /INSTALLER. It has no /NORESTART because the second flag is false.
// Then come the desktop-icon task, /CreateTaskbar and /DoNotWirteInsur, and "ab" is dropped
// because the run was downloaded.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupLine,
    testing::Values(
        LineCase{"InteractiveBothOptions",
                 {kDownloaded, false, false, kPath, "", true, true},
                 "/VerySilent /DIR=\"C:\\Program Files\\Kelvra Screen Recorder\\\" /UNINSTALL "
                 "/INSTALLER /NORESTART /TASKS=\"desktopicon\" /CreateTaskbar /DoNotWirteInsur"},
        LineCase{"InteractiveNoOptions",
                 {kDownloaded, false, false, kPath, "", false, false},
                 "/VerySilent /DIR=\"" + kPath +
                     "\" /UNINSTALL /INSTALLER /NORESTART /TASKS=\"\" /DoNotWirteInsur"},
        LineCase{"InteractiveIgnoresNoRestartAndInsur",
                 {kDownloaded, false, true, kPath, "ab", false, true},
                 "/VerySilent /DIR=\"" + kPath +
                     "\" /UNINSTALL /INSTALLER /NORESTART /TASKS=\"\" /CreateTaskbar "
                     "/DoNotWirteInsur"},
        LineCase{"SilentWithNoRestart",
                 {kDownloaded, true, true, kPath, "", true, false},
                 "/sp- /verysilent /suppressmsgboxes /DIR=\"" + kPath +
                     "\" /UNINSTALL /INSTALLER /NORESTART /TASKS=\"desktopicon\" "
                     "/DoNotWirteInsur"},
        LineCase{"SilentWithoutNoRestart",
                 {kDownloaded, true, false, kPath, "ab", true, true},
                 "/sp- /verysilent /suppressmsgboxes /DIR=\"" + kPath +
                     "\" /UNINSTALL /INSTALLER /TASKS=\"desktopicon\" /CreateTaskbar "
                     "/DoNotWirteInsur"},
        LineCase{
            "InstallOnlyWithInsur",
            {kInstallOnly, false, false, kPath, "ab", false, false},
            "/VerySilent /DIR=\"" + kPath + "\" /UNINSTALL /INSTALLER /NORESTART ab /TASKS=\"\""},
        LineCase{"InstallOnlyWithoutInsurBothOptions",
                 {kInstallOnly, false, false, kPath, "", true, true},
                 "/VerySilent /DIR=\"" + kPath +
                     "\" /UNINSTALL /INSTALLER /NORESTART /TASKS=\"desktopicon\" /CreateTaskbar"},
        // Install-only runs never use the silent base, even when "/silent" was read.
        LineCase{"InstallOnlyIgnoresSilent",
                 {kInstallOnly, true, true, "D:\\Apps\\", "", false, false},
                 "/VerySilent /DIR=\"D:\\Apps\\\" /UNINSTALL /INSTALLER /NORESTART /TASKS=\"\""},
        // A folder holding "%s" is put in as it stands.
        LineCase{"FolderIsNotAFormat",
                 {kDownloaded, false, false, "D:\\100%s\\", "", false, false},
                 "/VerySilent /DIR=\"D:\\100%s\\\" /UNINSTALL /INSTALLER /NORESTART /TASKS=\"\" "
                 "/DoNotWirteInsur"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr
