#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>
#include <tuple>

#include "base/system_text.h"
#include "contract/contract_machine.h"
#include "platform/windows_command_line.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isAbsoluteDrivePath(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

bool isFolder(const Machine& machine, const std::string& windowsPath) {
  std::error_code error;
  return fs::is_directory(machine.hostPath(windowsPath), error);
}

std::string folderOf(const std::string& windowsPath) {
  return windowsPath.substr(0, windowsPath.find_last_of('\\'));
}

void waitFor(Process& process) {
  while (!process.finished()) std::this_thread::yield();
}

class MachineContract : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_ = contract::openTestMachine(dir_ / "machine");
    ASSERT_NE(machine_, nullptr);
    fs::create_directories(dir_ / "work");
    work_ = machine_->windowsPath(dir_ / "work");
    ASSERT_TRUE(isAbsoluteDrivePath(work_)) << work_;
  }

  test::TempDir dir_;
  std::unique_ptr<Machine> machine_;
  std::string work_;  // an empty folder, in Windows form
};

// The version, bitness, code page and language answers hang together.
TEST_F(MachineContract, SystemInformationIsConsistent) {
  const WindowsVersion real = machine_->trueVersion();
  const WindowsVersion reported = machine_->reportedVersion();
  EXPECT_GE(real.major, 6);
  // A compatibility shim may report an older system, never a newer one.
  EXPECT_LE(std::tie(reported.major, reported.minor, reported.build),
            std::tie(real.major, real.minor, real.build));
  EXPECT_TRUE(machine_->is64BitOs());
  EXPECT_FALSE(machine_->userName().empty());
  EXPECT_NE(machine_->userUiLanguage(), 0);
  EXPECT_NE(machine_->systemUiLanguage(), 0);
  EXPECT_NE(machine_->userLocale() & 0xFFFF, 0u);
  EXPECT_NE(machine_->systemLocale() & 0xFFFF, 0u);
  EXPECT_NE(machine_->userLocaleName().find('-'), std::string::npos) << machine_->userLocaleName();
  std::string text;
  EXPECT_TRUE(codePageToUtf8("A", static_cast<unsigned>(machine_->ansiCodePage()), text))
      << machine_->ansiCodePage();
  const std::string self = machine_->programFile();
  EXPECT_TRUE(isAbsoluteDrivePath(self)) << self;
  EXPECT_NE(lower(self).find("contract_tests"), std::string::npos) << self;
}

// The system folders: no trailing backslash on the Windows and system folders, one on the
// temporary folder, and all of them exist.
TEST_F(MachineContract, SystemFoldersHaveTheirShape) {
  const std::string windows = machine_->windowsFolder();
  EXPECT_TRUE(isAbsoluteDrivePath(windows)) << windows;
  EXPECT_FALSE(windows.ends_with('\\')) << windows;
  EXPECT_TRUE(isFolder(*machine_, windows));

  const std::string system = machine_->systemFolder();
  const std::string expected =
      machine_->is64BitOs() && machine_->processIs32Bit() ? "\\syswow64" : "\\system32";
  EXPECT_EQ(lower(system), lower(windows) + expected);
  EXPECT_TRUE(isFolder(*machine_, system));

  const std::string temp = machine_->tempFolder();
  EXPECT_TRUE(isAbsoluteDrivePath(temp)) << temp;
  EXPECT_TRUE(temp.ends_with('\\')) << temp;
  EXPECT_TRUE(isFolder(*machine_, temp));
}

// The shell's folders that a fresh system has: absolute, without a trailing backslash, existing,
// and the same as the environment says where it names them.
TEST_F(MachineContract, ShellFoldersThatMustExist) {
  struct Case {
    int csidl;
    const char* name;
    const char* variable;  // the environment variable naming the same folder, if any
  };
  const Case cases[] = {
      {0x05, "Personal", nullptr},
      {0x10, "DesktopDirectory", nullptr},
      {0x19, "CommonDesktopDirectory", nullptr},
      {0x1A, "AppData", "APPDATA"},
      {0x1C, "LocalAppData", "LOCALAPPDATA"},
      {0x23, "CommonAppData", "ProgramData"},
      {0x24, "Windows", "windir"},
      {0x25, "System", nullptr},
      {0x26, "ProgramFiles", "ProgramFiles"},
      {0x2A, "ProgramFilesX86", "ProgramFiles(x86)"},
      {0x28, "Profile", "USERPROFILE"},
      {0x02, "Programs", nullptr},
      {0x17, "CommonPrograms", nullptr},
      {0x2E, "CommonDocuments", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = machine_->shellFolder(c.csidl);
    EXPECT_TRUE(isAbsoluteDrivePath(folder)) << folder;
    EXPECT_FALSE(folder.ends_with('\\')) << folder;
    EXPECT_TRUE(isFolder(*machine_, folder)) << folder;
    // Asking with the create flag answers the same: the machine never creates one here.
    EXPECT_EQ(machine_->shellFolder(c.csidl | 0x8000), folder);
    if (c.variable) {
      EXPECT_EQ(lower(machine_->environment(c.variable)), lower(folder));
    }
  }
  EXPECT_EQ(lower(machine_->shellFolder(0x24)), lower(machine_->windowsFolder()));
  EXPECT_EQ(machine_->shellFolder(0x7F), "");  // no such folder
}

// Environment names are matched without regard to case; an unset one is empty.
TEST_F(MachineContract, EnvironmentNames) {
  EXPECT_FALSE(machine_->environment("APPDATA").empty());
  EXPECT_EQ(machine_->environment("appdata"), machine_->environment("APPDATA"));
  EXPECT_EQ(machine_->environment("KVR_CONTRACT_SURELY_UNSET"), "");
}

// Drives: the system drive is a fixed one with free space; paths below it that do not exist yet
// are measured at their deepest existing folder; what names no drive has no answer.
TEST_F(MachineContract, DrivesAndFreeSpace) {
  const std::vector<char> drives = machine_->drives();
  ASSERT_NE(std::find(drives.begin(), drives.end(), 'C'), drives.end());
  EXPECT_TRUE(std::is_sorted(drives.begin(), drives.end()));
  EXPECT_EQ(machine_->driveType('C'), DriveType::Fixed);
  EXPECT_EQ(machine_->driveType('c'), DriveType::Fixed);
  char missing = 0;
  for (char letter = 'Y'; letter > 'C' && !missing; --letter) {
    if (std::find(drives.begin(), drives.end(), letter) == drives.end()) missing = letter;
  }
  ASSERT_NE(missing, 0);
  EXPECT_EQ(machine_->driveType(missing), DriveType::NoRootDir);

  const std::optional<std::uint64_t> root = machine_->freeBytes("C:\\");
  ASSERT_TRUE(root.has_value());
  EXPECT_GT(*root, 0u);
  EXPECT_TRUE(machine_->freeBytes(work_ + "\\not\\yet\\made").has_value());
  EXPECT_EQ(machine_->freeBytes(std::string(1, missing) + ":\\x"), std::nullopt);
  EXPECT_EQ(machine_->freeBytes("relative\\folder"), std::nullopt);
}

// A host path and its Windows form name the same file.
TEST_F(MachineContract, PathsMapBothWays) {
  test::writeFileBytes(dir_ / "work" / "file.txt", "x");
  const fs::path host = machine_->hostPath(work_ + "\\file.txt");
  EXPECT_EQ(test::readFileBytes(host), "x");
  EXPECT_EQ(machine_->hostPath(work_ + "/file.txt"), host);
  EXPECT_EQ(machine_->windowsPath(host), work_ + "\\file.txt");
  EXPECT_TRUE(machine_->hostPath("").empty());
}

// The arguments a child is started with reach it unchanged, whatever quoting they need, both
// through the process start and through the shell.
TEST_F(MachineContract, ArgumentsReachTheChildUnchanged) {
  const std::vector<std::string> arguments = {
      "plain",       "two words",        "",
      "tab\there",   "quote\"inside",    "trailing\\",
      "back\\slash", "a\\\\\"b",         "\\\\server\\share",
      "\"",          "ends in blank\\ ", "unicod\xC3\xA9 \xE2\x9C\x93"};
  // The child beside the test program, and a copy of it in a folder whose name has blanks.
  const std::string beside = folderOf(machine_->programFile()) + "\\contract_arg_echo";
  fs::path file = machine_->hostPath(beside);
  if (!fs::exists(file)) file += ".exe";
  ASSERT_TRUE(fs::exists(file)) << file;
  fs::create_directories(dir_ / "work" / "with blanks");
  fs::copy_file(file, dir_ / "work" / "with blanks" / file.filename());
  const std::string copied = work_ + "\\with blanks\\contract_arg_echo";

  auto reported = [&]() {
    std::vector<std::string> seen;
    std::string bytes = test::readFileBytes(dir_ / "work" / "args.out");
    for (std::size_t start = 0, end; (end = bytes.find('\0', start)) != std::string::npos;
         start = end + 1) {
      seen.push_back(bytes.substr(start, end - start));
    }
    fs::remove(dir_ / "work" / "args.out");
    return seen;
  };
  std::string parameters;
  for (const std::string& argument : arguments) {
    parameters += (parameters.empty() ? "" : " ") + quoteWindowsArgument(argument);
  }

  for (const std::string& echo : {beside, copied}) {
    SCOPED_TRACE(echo);
    std::vector<std::string> line = {echo};
    line.insert(line.end(), arguments.begin(), arguments.end());
    std::unique_ptr<Process> child = machine_->createProcess(joinWindowsCommandLine(line), work_);
    ASSERT_NE(child, nullptr);
    waitFor(*child);
    EXPECT_EQ(child->exitCode(), static_cast<int>(arguments.size()));
    EXPECT_EQ(reported(), arguments);

    // The shell is given the program's path in quotes, as the setup runner does.
    std::unique_ptr<Process> shellChild;
    EXPECT_GT(machine_->shellExecute("\"" + echo + "\"", parameters, work_, &shellChild), 32);
    ASSERT_NE(shellChild, nullptr);
    waitFor(*shellChild);
    EXPECT_EQ(shellChild->exitCode(), static_cast<int>(arguments.size()));
    EXPECT_EQ(reported(), arguments);
  }
}

// An unquoted program path with blanks is found the way the system finds it, trying ever longer
// prefixes of the line. What the child sees before its arguments differs: Windows hands it the
// line as given (so "blanks\..." comes first), Wine and the emulation quote the program path.
TEST_F(MachineContract, UnquotedProgramPathWithBlanks) {
  fs::path file = machine_->hostPath(folderOf(machine_->programFile()) + "\\contract_arg_echo");
  if (!fs::exists(file)) file += ".exe";
  fs::create_directories(dir_ / "work" / "with blanks");
  fs::copy_file(file, dir_ / "work" / "with blanks" / file.filename());
  std::unique_ptr<Process> child =
      machine_->createProcess(work_ + "\\with blanks\\contract_arg_echo one \"two 2\"", work_);
  ASSERT_NE(child, nullptr);
  waitFor(*child);
  EXPECT_GE(child->exitCode(), 2);
  EXPECT_TRUE(
      test::readFileBytes(dir_ / "work" / "args.out").ends_with(std::string("one\0two 2\0", 10)));
}

// A program that ends itself through the machine ends at once with code 0: its exit handlers do
// not run.
TEST_F(MachineContract, TerminateSelfEndsAtOnceWithCodeZero) {
  const std::string child = folderOf(machine_->programFile()) + "\\contract_machine_child";
  std::unique_ptr<Process> process =
      machine_->createProcess(quoteWindowsArgument(child) + " terminate", work_);
  ASSERT_NE(process, nullptr);
  waitFor(*process);
  EXPECT_EQ(process->exitCode(), 0);
  EXPECT_TRUE(fs::exists(dir_ / "work" / "started.out"));
  EXPECT_FALSE(fs::exists(dir_ / "work" / "atexit.out"));
}

// What cannot be started is reported, not started: missing programs and folders, and addresses
// other than http and https.
TEST_F(MachineContract, RefusedStarts) {
  std::unique_ptr<Process> process;
  EXPECT_EQ(machine_->shellExecute(work_ + "\\missing.exe", "", "", &process), kShellFileNotFound);
  EXPECT_EQ(process, nullptr);
  EXPECT_EQ(machine_->shellExecute("", "", ""), kShellFileNotFound);
  EXPECT_EQ(machine_->createProcess("\"" + work_ + "\\missing.exe\" x", ""), nullptr);
  const std::string echo = folderOf(machine_->programFile()) + "\\contract_arg_echo";
  EXPECT_EQ(machine_->createProcess(echo, work_ + "\\no such folder"), nullptr);
  test::writeFileBytes(dir_ / "work" / "data.kvrnoassoc", "data");
  EXPECT_EQ(machine_->shellExecute(work_ + "\\data.kvrnoassoc", "", ""), kShellNoAssociation);

  for (const char* url : {"file:///C:/Windows/notepad.exe", "javascript:alert(1)",
                          "C:\\Windows\\notepad.exe", "", "http://bad host/"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(machine_->openUrlInBrowser(url), kShellAccessDenied);
  }
  EXPECT_EQ(machine_->shellExecute("file:///C:/Windows/notepad.exe", "", ""), kShellAccessDenied);
}

// A shortcut written by the machine reads back with every field; one in a missing folder is
// refused.
TEST_F(MachineContract, ShortcutRoundTrip) {
  ShellLink link;
  link.target = machine_->programFile();
  link.arguments = "--flag \"two words\"";
  link.workingDirectory = work_;
  link.description = "Caf\xC3\xA9 app";
  link.iconLocation = machine_->programFile();
  link.iconIndex = 2;
  const std::string lnk = work_ + "\\Caf\xC3\xA9 App.lnk";
  ASSERT_TRUE(machine_->writeShellLink(lnk, link));
  const std::optional<ShellLink> read = contract::readShellLink(*machine_, lnk);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(lower(read->target), lower(link.target));
  EXPECT_EQ(read->arguments, link.arguments);
  EXPECT_EQ(lower(read->workingDirectory), lower(link.workingDirectory));
  EXPECT_EQ(read->description, link.description);
  EXPECT_EQ(lower(read->iconLocation), lower(link.iconLocation));
  EXPECT_EQ(read->iconIndex, link.iconIndex);

  // Writing again replaces the link; fields left empty stay empty.
  ShellLink plain;
  plain.target = link.target;
  ASSERT_TRUE(machine_->writeShellLink(lnk, plain));
  const std::optional<ShellLink> again = contract::readShellLink(*machine_, lnk);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(lower(again->target), lower(plain.target));
  EXPECT_EQ(again->arguments, "");
  EXPECT_EQ(again->description, "");
  EXPECT_EQ(again->iconIndex, 0);

  EXPECT_FALSE(machine_->writeShellLink(work_ + "\\no folder\\App.lnk", link));
  EXPECT_EQ(contract::readShellLink(*machine_, work_ + "\\none.lnk"), std::nullopt);

  // A link cut short or of foreign bytes does not read.
  const std::string bytes = test::readFileBytes(machine_->hostPath(lnk));
  for (std::size_t size : {std::size_t{0}, std::size_t{40}, bytes.size() / 2}) {
    SCOPED_TRACE(size);
    test::writeFileBytes(machine_->hostPath(lnk), bytes.substr(0, size));
    EXPECT_EQ(contract::readShellLink(*machine_, lnk), std::nullopt);
  }
}

}  // namespace
}  // namespace kvr
