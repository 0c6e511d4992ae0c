#include "install/command_line.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "install/windows_files.h"
#include "install_fixture.h"

namespace kvr {
namespace {

using test::TestMachine;

struct SwitchCase {
  const char* name;
  std::vector<std::string> args;  // after the program's own path
  // Expected install-only mode: the table sets it only when /InnoSetup is followed by a path the
  // callback accepts, and silent and noRestart are then expected false even when given.
  bool innoSetupMode;
  std::string setupFile;
  bool silent;
  bool noRestart;
  // Expected insur value: the text after the first case-sensitive "/insur=", trimmed of blanks,
  // and empty when absent or blank.
  std::string insur;
};

class Switches : public testing::TestWithParam<SwitchCase> {};

// The table's setups lie in "C:\\Setups\\"; the test keeps them in a folder of its own, so a
// path that names that folder is moved there, in the same letter case.
std::string inTestFolder(const std::string& path, const std::string& folder) {
  // Both spellings are tried so that the lower-case case is moved too; a lower-case prefix gets a
  // lower-cased folder, so the parsed and expected paths keep the same letter case.
  for (const std::string& named : {std::string("C:\\Setups\\"), std::string("c:\\setups\\")}) {
    if (path.starts_with(named)) {
      // For example, "C:\\Setups\\KVR_Setup.exe" with folder F becomes F + "KVR_Setup.exe", which
      // is the file written below.
      return (named[0] == 'c' ? toLower(folder) : folder) + path.substr(named.size());
    }
  }
  // Paths elsewhere, such as "C:\\missing.exe", are left as they are, so the callback never finds
  // them.
  return path;
}

TEST_P(Switches, AreReadAsTheInstallerReadsThem) {
  const SwitchCase& c = GetParam();
  TestMachine m;
  const std::string setup = m.scratchPath("KVR_Setup.exe");
  // The file is written so that the existence callback accepts its path; its name matches the one
  // in kSetup.
  m.writeFile(setup, "MZ");
  // The +1 keeps the last backslash, so the folder ends in a separator and the rest of a table
  // path can be appended directly.
  const std::string folder = setup.substr(0, setup.rfind('\\') + 1);
  // Element 0 stands for the program's own path, which the parser must not read as a switch.
  std::vector<std::string> args{"C:\\Downloads\\installer.exe"};
  for (const std::string& arg : c.args) args.push_back(inTestFolder(arg, folder));
  const CommandLineSwitches s =
      parseCommandLine(args, [&](const std::string& path) -> std::optional<std::string> {
        // An existing path is returned unchanged, so setupFile is expected to equal the moved
        // argument exactly; for a missing file this returns nullopt, and the table expects
        // /InnoSetup to be dropped.
        if (fileExists(*m, path)) return path;
        return std::nullopt;
      });
  EXPECT_EQ(s.innoSetupMode, c.innoSetupMode);
  // The expectation is moved the same way; an empty expectation stays empty.
  EXPECT_EQ(s.setupFile, inTestFolder(c.setupFile, folder));
  EXPECT_EQ(s.silent, c.silent);
  EXPECT_EQ(s.noRestart, c.noRestart);
  EXPECT_EQ(s.insur, c.insur);
}

const char* kSetup = "C:\\Setups\\KVR_Setup.exe";

INSTANTIATE_TEST_SUITE_P(
    Table, Switches,
    testing::Values(
        SwitchCase{"None", {}, false, "", false, false, ""},
        SwitchCase{"Silent", {"/silent"}, false, "", true, false, ""},
        SwitchCase{"SilentInCapitals", {"/SILENT", "/NoRestart"}, false, "", true, true, ""},
        SwitchCase{
            "SilentWithMoreIsNotSilent", {"/silentx", "/silent "}, false, "", false, false, ""},
        SwitchCase{"InnoSetupWithAFile", {"/InnoSetup", kSetup}, true, kSetup, false, false, ""},
        SwitchCase{"InnoSetupIgnoresCase",
                   {"/innosetup", "c:\\setups\\kvr_setup.exe"},
                   true,
                   "c:\\setups\\kvr_setup.exe",
                   false,
                   false,
                   ""},
        SwitchCase{"InnoSetupWithAMissingFileIsIgnored",
                   {"/InnoSetup", "C:\\Setups\\missing.exe", "/silent", "/norestart"},
                   false,
                   "",
                   true,
                   true,
                   ""},
        SwitchCase{"InnoSetupLastHasNoFile", {"/silent", "/InnoSetup"}, false, "", true, false, ""},
        SwitchCase{"InstallOnlyIgnoresSilent",
                   {"/InnoSetup", kSetup, "/silent", "/norestart"},
                   true,
                   kSetup,
                   false,
                   false,
                   ""},
        SwitchCase{"OnlyTheFirstInnoSetupCounts",
                   {"/InnoSetup", "C:\\missing.exe", "/InnoSetup", kSetup},
                   false,
                   "",
                   false,
                   false,
                   ""},
        SwitchCase{"InsurValue", {"/insur=ABC"}, false, "", false, false, "ABC"},
        SwitchCase{"InsurBlanksOnly", {"/insur=   "}, false, "", false, false, ""},
        SwitchCase{"InsurTrimmed", {"/insur= v1 "}, false, "", false, false, "v1"},
        // Only the switch goes: what stands before it stays.
        SwitchCase{"InsurInsideAParameter", {"x/insur=AB"}, false, "", false, false, "xAB"},
        SwitchCase{"InsurIsCaseSensitive", {"/INSUR=x"}, false, "", false, false, ""},
        SwitchCase{
            "FirstInsurCounts", {"/silent", "/insur=1", "/insur=2"}, false, "", true, false, "1"},
        SwitchCase{"InsurInInstallOnlyMode",
                   {"/InnoSetup", kSetup, "/insur=7"},
                   true,
                   kSetup,
                   false,
                   false,
                   "7"}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// Each helper gets a one-element list whose only element would otherwise match, so a match would
// have to come from index 0. The callback given to innoSetupFile accepts any path, so only
// skipping the program path can explain the nullopt.
TEST(Switches, TheProgramsOwnPathIsNeverASwitch) {
  EXPECT_FALSE(hasSwitch({"/silent"}, "/silent"));
  EXPECT_EQ(insurValue({"/insur=x"}), "");
  EXPECT_FALSE(innoSetupFile({"/InnoSetup", "C:\\x"}, [](const std::string& p) {
                 return std::optional<std::string>(p);
               }).has_value());
}

}  // namespace
}  // namespace kvr
