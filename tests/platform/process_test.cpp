/*
 * Runs programs on a test machine through createProcess and shellExecute, and checks how Windows
 * command lines, working folders, program lookup and web addresses turn into host processes. Each
 * test builds a TestMachine, places shell scripts inside its prefix, starts them, and waits by
 * polling finished() before it reads exitCode(). The recorder script writes its own path, its
 * arguments, its working folder and KVR_PREFIX to record.txt under the prefix, so a test can
 * compare those lines with how the Windows command line should split. Programs outside the prefix,
 * such as the PE runner and the URL opener, come from settings passed to the TestMachine
 * constructor.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "base/text.h"
#include "pe_builder.h"
#include "platform/registry.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using test::TestMachine;

// Polls once a millisecond until the child ends and has no time limit of its own; exitCode() is
// read only after finished() is true.
int waitForExit(Process& process) {
  while (!process.finished()) usleep(1000);
  return process.exitCode();
}

// The recorder prints one item per line, so an empty argument shows up here as an empty line.
std::vector<std::string> lines(const fs::path& file) {
  return splitLines(test::readFileBytes(file));
}

// Records its arguments, its folder and its KVR_PREFIX, one per line, then exits with 7.
constexpr const char* kRecorder =
    "out=\"$KVR_PREFIX/record.txt\"\n"
    "printf '%s\\n' \"$0\" \"$@\" > \"$out.tmp\"\n"
    "pwd >> \"$out.tmp\"\n"
    "echo \"$KVR_PREFIX\" >> \"$out.tmp\"\n"
    "mv \"$out.tmp\" \"$out\"\n"
    "exit 7\n";

TEST(Processes, RunsANativeProgramWithWindowsArguments) {
  TestMachine m;
  const fs::path script = m.writeScript("C:\\Tools\\Child Prog.sh", kRecorder);
  // The quoted program name differs in case from the script on disk yet still resolves. Quotes
  // around an argument or inside /DIR= are dropped, and the closing "" becomes an empty argument.
  // C:\Windows as the working folder maps to drive_c/Windows under the prefix.
  auto process = m->createProcess(
      R"("c:\tools\CHILD PROG.sh" "C:\Program Files\x" /DIR="C:\a b" "")", "C:\\Windows");
  ASSERT_NE(process, nullptr);
  EXPECT_GT(process->pid(), 0);
  EXPECT_EQ(waitForExit(*process), 7);
  EXPECT_TRUE(process->finished());
  EXPECT_EQ(
      lines(m.prefix() / "record.txt"),
      (std::vector<std::string>{script.string(), "C:\\Program Files\\x", "/DIR=C:\\a b", "",
                                (m.prefix() / "drive_c/Windows").string(), m.prefix().string()}));
}

TEST(Processes, FinishedPollsWithoutWaiting) {
  TestMachine m;
  const fs::path fifo = m.prefix() / "gate";
  // The child blocks reading this FIFO, so it stays alive until the test writes to it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  m.writeScript("C:\\wait.sh", "read line < \"$KVR_PREFIX/gate\"\nexit 3\n");
  auto process = m->createProcess("C:\\wait.sh", "");
  ASSERT_NE(process, nullptr);
  // The child cannot end before the gate opens.
  EXPECT_FALSE(process->finished());
  EXPECT_FALSE(process->finished());
  { std::ofstream(fifo) << "go\n"; }
  EXPECT_EQ(waitForExit(*process), 3);
}

TEST(Processes, FindsProgramsTheWindowsWay) {
  TestMachine m;
  m.writeScript("C:\\Tools\\run.exe", "exit 4\n");
  m.writeScript("C:\\Windows\\SysWOW64\\helper.exe", "exit 5\n");
  // No extension is given, so the lookup adds .exe to find run.exe, and --x stays an argument.
  auto byExtension = m->createProcess("C:\\Tools\\run --x", "");
  ASSERT_NE(byExtension, nullptr);
  EXPECT_EQ(waitForExit(*byExtension), 4);
  // A bare name with no folder is found in SysWOW64.
  auto bySearch = m->createProcess("helper", "");
  ASSERT_NE(bySearch, nullptr);
  EXPECT_EQ(waitForExit(*bySearch), 5);

  // An unquoted name with blanks is tried piece by piece.
  const std::filesystem::path spaced =
      m.writeScript(R"(C:\Program Files\Kelvra\run it.exe)", kRecorder);
  // Prefixes cut at blanks are tried in turn until C:\Program Files\Kelvra\run it.exe exists; the
  // rest, /a and the quoted "b c", become the arguments.
  auto unquoted = m->createProcess(R"(C:\Program Files\Kelvra\run it.exe /a "b c")", "");
  ASSERT_NE(unquoted, nullptr);
  EXPECT_EQ(waitForExit(*unquoted), 7);
  auto recorded = lines(m.prefix() / "record.txt");
  ASSERT_GE(recorded.size(), 3u);
  EXPECT_EQ(recorded[0], spaced.string());
  EXPECT_EQ(recorded[1], "/a");
  EXPECT_EQ(recorded[2], "b c");
}

TEST(Processes, WindowsProgramsNeedARunner) {
  // A Windows image that the host cannot run by itself.
  const std::string pe = test::buildPeImage("");
  {
    TestMachine m;
    m.writeFile("C:\\Setup\\KVR_Setup.exe", pe);
    // With no PeRunner setting, createProcess refuses the image and shellExecute reports a bad
    // format.
    EXPECT_EQ(m->createProcess("C:\\Setup\\KVR_Setup.exe /VerySilent", ""), nullptr);
    EXPECT_EQ(m->shellExecute("C:\\Setup\\KVR_Setup.exe", "/VerySilent", ""), kShellBadFormat);
  }
  {
    test::TempDir runnerDir;
    const fs::path runner = runnerDir / "runner.sh";
    // The runner lives outside the prefix, so it needs its own shebang line and execute bit.
    test::writeFileBytes(runner, std::string("#!/bin/sh\n") + kRecorder);
    chmod(runner.c_str(), 0755);
    TestMachine m("[Windows]\nUserName=tester\n[Programs]\nPeRunner=\"" + runner.string() +
                  "\" --quiet\n");
    const fs::path exe = m.writeFile("C:\\Setup\\KVR_Setup.exe", pe);
    std::unique_ptr<Process> process;
    EXPECT_EQ(
        m->shellExecute("C:\\Setup\\KVR_Setup.exe", "/VerySilent /DIR=\"C:\\K\"", "", &process),
        kShellExecuteOk);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(waitForExit(*process), 7);
    auto recorded = lines(m.prefix() / "record.txt");
    ASSERT_GE(recorded.size(), 5u);
    EXPECT_EQ(recorded[0], runner.string());
    // The runner gets its fixed --quiet first, then the host path of the image, then the Windows
    // arguments split as usual, so /DIR="C:\K" loses its quotes.
    EXPECT_EQ(std::vector<std::string>(recorded.begin() + 1, recorded.begin() + 5),
              (std::vector<std::string>{"--quiet", exe.string(), "/VerySilent", "/DIR=C:\\K"}));
  }
}

TEST(Processes, ShellExecuteReportsFailuresAsTheShellDoes) {
  TestMachine m;
  m.writeFile("C:\\Docs\\readme.txt", "text");
  // Each input is paired with the shell's code. A missing file in an existing folder is
  // file-not-found, while a missing folder is path-not-found. A document or a folder has no
  // program to open it. A file: address is refused outright.
  struct Case {
    const char* file;
    int code;
  } cases[] = {
      {"", kShellFileNotFound},
      {"C:\\Docs\\missing.exe", kShellFileNotFound},
      {"C:\\No Folder\\x.exe", kShellPathNotFound},
      {"C:\\Docs\\readme.txt", kShellNoAssociation},
      {"C:\\Docs", kShellNoAssociation},
      {"nowhere-to-be-found.exe", kShellFileNotFound},
      {"file:///etc/passwd", kShellAccessDenied},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Process> process;
    EXPECT_EQ(m->shellExecute(c.file, "", "", &process), c.code) << c.file;
    // No process object is handed back on any failure.
    EXPECT_EQ(process, nullptr);
  }
  EXPECT_EQ(m->createProcess("", ""), nullptr);
  EXPECT_EQ(m->createProcess("C:\\Docs\\missing.exe", ""), nullptr);
  m.writeScript("C:\\ok.sh", "exit 0\n");
  // A working folder that does not exist makes the start fail even though the program exists.
  EXPECT_EQ(m->createProcess("C:\\ok.sh", "C:\\No Folder"), nullptr);
}

TEST(Processes, RunsAJustDownloadedProgramWithoutItsExecuteBit) {
  // Windows runs any image it recognises; a fresh download carries no execute bit.
  TestMachine m;
  const fs::path file = m.writeFile("C:\\Downloads\\setup.exe", "#!/bin/sh\nexit 6\n");
  // Leaves only owner read and write, as a fresh download has.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  std::unique_ptr<Process> process;
  // Results above 32 mean success, as with the Windows shell.
  EXPECT_GT(m->shellExecute("C:\\Downloads\\setup.exe", "", "", &process), 32);
  ASSERT_NE(process, nullptr);
  while (!process->finished()) usleep(1000);
  EXPECT_EQ(process->exitCode(), 6);
}

TEST(Processes, ShellExecuteUsesAppPaths) {
  TestMachine m;
  m.writeScript("C:\\Program Files (x86)\\Browser\\browse.exe", kRecorder);
  {
    // The registry object lives only in this block, so it is gone before shellExecute reads the
    // key.
    TRegistry registry(*m);
    registry.SetRootKey(RegistryHive::LocalMachine);
    ASSERT_TRUE(registry.OpenKey(
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\BROWSE.EXE", true));
    // The default value, under the empty name, holds the quoted program path.
    registry.WriteString("", "\"C:\\Program Files (x86)\\Browser\\browse.exe\"");
  }
  std::unique_ptr<Process> process;
  ASSERT_EQ(m->shellExecute("Browse.exe", "http://example.com/", "", &process), kShellExecuteOk);
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(waitForExit(*process), 7);
  // The address arrives as the first argument after the program path.
  EXPECT_EQ(lines(m.prefix() / "record.txt").at(1), "http://example.com/");
}

TEST(Processes, OpensOnlyWebAddresses) {
  test::TempDir openerDir;
  const fs::path log = openerDir / "opened.txt";
  const fs::path opener = openerDir / "opener.sh";
  // The opener appends its first argument to the log, one address per line.
  test::writeFileBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
  chmod(opener.c_str(), 0755);
  TestMachine m("[Windows]\nUserName=tester\n[Programs]\nUrlOpener=" + opener.string() + "\n");

  // Only http and https addresses with a host are passed on, with the scheme in any case. Other
  // schemes, paths, a missing host, blanks, line breaks, a leading dash and an address over 9000
  // characters long are refused with kShellAccessDenied.
  struct Case {
    std::string url;
    bool opened;
  } cases[] = {
      {"http://example.com/", true},
      {"HTTPS://Example.com/a?b=c&d=e", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"C:\\Windows\\notepad.exe", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--help", false},
      {"-https://example.com", false},
      {"mailto:x@example.com", false},
      {"https://example.com/" + std::string(9000, 'a'), false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(m->openUrlInBrowser(c.url), c.opened ? kShellExecuteOk : kShellAccessDenied) << c.url;
    if (c.opened) {
      expected.push_back(c.url);
      m->waitForUrlOpeners();  // keeps the order of the log
    }
  }
  // Makes sure every opener that started has written before the log is read.
  m->waitForUrlOpeners();
  EXPECT_EQ(lines(log), expected);
  // The shell opens addresses the same way.
  EXPECT_EQ(m->shellExecute("javascript:alert(1)", "", ""), kShellAccessDenied);

  // A configured opener that does not exist gives no-association rather than a refused address.
  TestMachine noOpener("[Windows]\nUserName=tester\n[Programs]\nUrlOpener=/no/such/opener\n");
  EXPECT_EQ(noOpener->openUrlInBrowser("https://example.com/"), kShellNoAssociation);
}

}  // namespace
}  // namespace kvr
