// kvr-reg run as a real program against a fresh machine prefix.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvr {
namespace {

// Result of one kvr-reg run; exitCode stays -1 when the child did not exit normally (killed by a
// signal, or waitpid failed), while out and err are always read back from the captured files.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Each test gets its own temporary folder; prefix_ is the machine folder inside it handed to
// kvr-reg, and runs_ numbers the I/O folders so that no two runs of one test share files.
class RegToolTest : public ::testing::Test {
 protected:
  // Starts kvr-reg with args on the test's prefix; its input is stdinText.
  pid_t start(const std::vector<std::string>& args, const std::string& stdinText,
              const std::string& tag) {
    // Every tag has its own folder holding in, out and err; the stdin text is written before the
    // fork so the child can open it at once.
    const auto io = dir_ / ("io-" + tag);
    test::writeFileBytes(io / "in", stdinText);
    const std::string program = (test::binDir() / "kvr-reg").string();
    // argv[0] is the program path, then the arguments, then the nullptr terminator execv needs;
    // the pointers refer to strings that are still alive in the child when execv runs.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      // Opens the file and moves it onto fd; a failure exits with 126, so the run shows up as exit
      // code 126 and never as a tool writing to the test's own streams. The original descriptor is
      // closed so only the standard one remains.
      const auto redirect = [](const std::filesystem::path& file, int flags, int fd) {
        const int opened = ::open(file.c_str(), flags, 0600);
        if (opened < 0 || dup2(opened, fd) < 0) _exit(126);
        close(opened);
      };
      redirect(io / "in", O_RDONLY, 0);
      redirect(io / "out", O_WRONLY | O_CREAT | O_TRUNC, 1);
      redirect(io / "err", O_WRONLY | O_CREAT | O_TRUNC, 2);
      // Set only in the child, so the test process's own environment keeps no KVR_PREFIX.
      setenv("KVR_PREFIX", prefix_.c_str(), 1);
      execv(program.c_str(), argv.data());
      // Reached only when execv failed; _exit skips the parent's atexit handlers and stream
      // flushing inside the forked copy.
      _exit(127);
    }
    // The parent does not wait here, so several runs can be in flight at once before finish
    // collects them.
    return pid;
  }

  Outcome finish(pid_t pid, const std::string& tag) {
    Outcome o;
    int status = 0;
    // pid > 0 covers a failed fork (-1), which leaves exitCode at -1 instead of waiting on an
    // invalid pid.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
      o.exitCode = WEXITSTATUS(status);
    }
    o.out = test::readFileBytes(dir_ / ("io-" + tag) / "out");
    o.err = test::readFileBytes(dir_ / ("io-" + tag) / "err");
    return o;
  }

  Outcome run(const std::vector<std::string>& args, const std::string& stdinText = "") {
    // runs_ grows on every call, so the tags are 0, 1, 2, ... and one run's output never
    // overwrites another's.
    const std::string tag = std::to_string(runs_++);
    return finish(start(args, stdinText, tag), tag);
  }

  // Runs a command that must succeed.
  void ok(const std::vector<std::string>& args) {
    const Outcome o = run(args);
    // The message prints args[0] and args[1]; every caller passes at least a command and a key.
    EXPECT_EQ(o.exitCode, 0) << args[0] << " " << args[1] << ": " << o.err;
  }

  // Exact stderr text for a missing key or value, and the stdout line a successful add or delete
  // prints.
  static constexpr char kNotFound[] =
      "ERROR: The system was unable to find the specified registry key or value.\n";
  static constexpr char kDone[] = "The operation completed successfully.\n";

  test::TempDir dir_;
  // Depends on member order: dir_ is declared first, so it exists when prefix_ is built from it.
  std::filesystem::path prefix_ = dir_ / "machine";
  int runs_ = 0;
};

TEST_F(RegToolTest, ThirtyTwoBitWriteIsSeenUnderWow6432NodeInTheSixtyFourBitView) {
  // A value written through the 32-bit view must appear in the 64-bit view under Wow6432Node, and
  // not at the plain path of the 64-bit default view.
  Outcome o = run({"add", "HKLM\\SOFTWARE\\Kelvra Screen Recorder", "/v", "aff", "/t", "REG_DWORD",
                   "/d", "1", "/reg:32"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, kDone);

  o = run({"query", "HKLM\\SOFTWARE\\Wow6432Node\\Kelvra Screen Recorder", "/v", "aff", "/reg:64"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // Query output: a blank line, the root spelled out in full, the value as name, type and data
  // separated by four spaces, with DWORDs in lower-case hex, then a blank line.
  EXPECT_EQ(o.out,
            "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Kelvra Screen Recorder\n"
            "    aff    REG_DWORD    0x1\n\n");

  o = run({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelvra Screen Recorder", "/v", "aff"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, kNotFound);

  // Lower-case key and upper-case value name still find the value: both names are matched without
  // regard to case.
  o = run({"query", "hklm\\software\\kelvra screen recorder", "/v", "AFF", "/reg:32"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
}

TEST_F(RegToolTest, EveryTypeIsWrittenAndListed) {
  const std::string key = "HKCU\\Software\\Kelvra Screen Recorder";
  // Covers a UTF-8 string with non-ASCII letters and an emoji, both string types, the DWORD bounds
  // 255 and 0xFFFFFFFF, a QWORD, binary data, the default value and two empty subkeys.
  ok({"add", key, "/v", "Name", "/d", "Kelvra Ünïcode 😀"});
  ok({"add", key, "/v", "Path", "/t", "reg_expand_sz", "/d", "%APPDATA%\\Kelvra"});
  ok({"add", key, "/v", "InstallFinished", "/t", "REG_DWORD", "/d", "255"});
  ok({"add", key, "/v", "Max", "/t", "REG_DWORD", "/d", "0xFFFFFFFF"});
  ok({"add", key, "/v", "Big", "/t", "REG_QWORD", "/d", "0x1122334455667788"});
  ok({"add", key, "/v", "Bytes", "/t", "REG_BINARY", "/d", "01ab"});
  ok({"add", key, "/ve", "/d", "default text"});
  ok({"add", key + "\\Sub One"});
  ok({"add", key + "\\Sub Two"});

  // The trailing backslash and the short HKCU in the add calls both resolve to the same key.
  const Outcome o = run({"query", "HKEY_CURRENT_USER\\Software\\Kelvra Screen Recorder\\"});
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // Values come first in the order added here, the unnamed one as (Default), then a blank line and
  // each subkey's full path; 255 reads back as 0xff and binary 01ab as upper-case 01AB.
  EXPECT_EQ(o.out,
            "\nHKEY_CURRENT_USER\\Software\\Kelvra Screen Recorder\n"
            "    Name    REG_SZ    Kelvra Ünïcode 😀\n"
            "    Path    REG_EXPAND_SZ    %APPDATA%\\Kelvra\n"
            "    InstallFinished    REG_DWORD    0xff\n"
            "    Max    REG_DWORD    0xffffffff\n"
            "    Big    REG_QWORD    0x1122334455667788\n"
            "    Bytes    REG_BINARY    01AB\n"
            "    (Default)    REG_SZ    default text\n"
            "\n"
            "HKEY_CURRENT_USER\\Software\\Kelvra Screen Recorder\\Sub One\n"
            "HKEY_CURRENT_USER\\Software\\Kelvra Screen Recorder\\Sub Two\n");
}

TEST_F(RegToolTest, OverwriteAndDeleteAskUnlessForced) {
  const std::string key = "HKCU\\Software\\Kelvra";
  ok({"add", key, "/v", "v", "/d", "first"});

  // An existing value prompts before it is overwritten; answering no leaves it and exits 1, while
  // Yes (and y at the key delete below) goes ahead.
  Outcome o = run({"add", key, "/v", "v", "/d", "second"}, "no\n");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.out.find("Value v exists, overwrite"), std::string::npos);
  o = run({"add", key, "/v", "v", "/d", "third"}, "Yes\n");
  EXPECT_EQ(o.exitCode, 0);
  o = run({"query", key, "/v", "v"});
  EXPECT_NE(o.out.find("    v    REG_SZ    third\n"), std::string::npos);

  // Empty stdin gives no answer, which counts as a refusal: exit 1, and the value is still there.
  o = run({"delete", key, "/v", "v"});  // no answer at all: nothing is deleted
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(run({"query", key, "/v", "v"}).exitCode, 0);
  // /f skips the prompt, and the value name V matches v; deleting it again with /f still reports
  // not found.
  o = run({"delete", key, "/v", "V", "/f"});
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_EQ(o.out, kDone);
  EXPECT_EQ(run({"query", key, "/v", "v"}).err, kNotFound);
  EXPECT_EQ(run({"delete", key, "/v", "v", "/f"}).err, kNotFound);

  ok({"add", key + "\\Deep\\Deeper"});
  // Deleting a key removes its whole subtree, including Deep\Deeper; after that even a forced
  // delete of the key fails.
  o = run({"delete", key}, "y\n");
  EXPECT_EQ(o.exitCode, 0);
  EXPECT_NE(o.out.find("Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Kelvra"),
            std::string::npos);
  EXPECT_EQ(run({"query", key + "\\Deep"}).err, kNotFound);
  EXPECT_EQ(run({"delete", key, "/f"}).exitCode, 1);
}

TEST_F(RegToolTest, BadCommandsFailClearlyAndChangeNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string errorStart;
  };
  // DWORD data must fit 0..4294967295, so -1 and 2^32 fail; REG_MULTI_SZ, a repeated /v, /v
  // without a name and /t on query are all syntax errors.
  const std::vector<Case> cases = {
      {{}, "ERROR: Invalid syntax."},
      {{"frob", "HKCU\\x"}, "ERROR: Invalid syntax."},
      {{"query"}, "ERROR: Invalid syntax."},
      {{"query", "HKXX\\Software"}, "ERROR: Invalid key name"},
      {{"query", "HKCU\\Software", "/t", "REG_SZ"}, "ERROR: Invalid syntax."},
      {{"add", "HKCU\\Software\\New", "/v"}, "ERROR: Invalid syntax."},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/v", "b"}, "ERROR: Invalid syntax."},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_MULTI_SZ"}, "ERROR: Invalid syntax."},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "-1"},
       "ERROR: Invalid data for REG_DWORD"},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"},
       "ERROR: Invalid data for REG_DWORD"},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_BINARY", "/d", "0G"},
       "ERROR: Invalid data for REG_BINARY"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.args);
    EXPECT_EQ(o.exitCode, 1);
    // rfind(prefix, 0) == 0 is a starts-with test, so the message may continue after the given
    // start.
    EXPECT_EQ(o.err.rfind(c.errorStart, 0), 0u) << o.err;
  }
  // None of the failed adds created HKCU\Software\New.
  EXPECT_EQ(run({"query", "HKCU\\Software\\New"}).err, kNotFound);

  const Outcome help = run({"/?"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("kvr-reg query KEY"), std::string::npos);
}

TEST_F(RegToolTest, StandardUserCannotWriteLocalMachine) {
  // machine.ini in the prefix marks the user as not elevated before kvr-reg runs.
  test::writeFileBytes(prefix_ / "machine.ini", "[Windows]\nElevated=0\n");
  const Outcome o = run({"add", "HKLM\\SOFTWARE\\Kelvra", "/v", "LocalCC", "/d", "BR", "/f"});
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err, "ERROR: Access is denied.\n");
  // The denied add leaves no key behind, yet reading HKLM and writing HKCU both still succeed.
  EXPECT_EQ(run({"query", "HKLM\\SOFTWARE\\Kelvra"}).err, kNotFound);
  ok({"query", "HKLM\\SOFTWARE"});
  ok({"add", "HKCU\\Software\\Kelvra", "/v", "LocalCC", "/d", "BR"});
}

// A SQLite database made with the library directly: sql runs on a new file.
void makeDatabase(const std::filesystem::path& file, const char* sql) {
  // Removing first makes sqlite3_open create a new file instead of opening whatever was left by
  // the previous case.
  std::filesystem::remove(file);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// A database that is no registry of ours is named, with what is wrong with it, in words; another
// program's database is left exactly as it was.
TEST_F(RegToolTest, DamagedOrForeignDatabaseIsNamedInWords) {
  ok({"query", "HKCU\\Software"});  // the machine exists
  const std::filesystem::path database = prefix_ / "registry.db";
  // The first three cases expect the same message, which names the database file by its full path.
  const std::string damaged = "ERROR: The registry database " + database.string() +
                              " is damaged or not a registry database.\n";
  struct Case {
    std::string what;
    std::function<void()> make;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"noise", [&] { test::writeFileBytes(database, std::string(8192, '\x5a')); }, damaged},
      {"SQLite header, then garbage",
       [&] {
         // The 16-byte string includes its terminating NUL, so the file starts with the full
         // SQLite magic header and is 4096 bytes long.
         test::writeFileBytes(database,
                              std::string("SQLite format 3", 16) + std::string(4080, '\x7f'));
       },
       damaged},
      {"another program's database",
       [&] { makeDatabase(database, "CREATE TABLE songs(title); INSERT INTO songs VALUES('x');"); },
       damaged},
      {"a newer registry format",
       [&] {
         // Has tables named keys and vals but user_version 9, which gets its own message about a
         // newer format.
         makeDatabase(database,
                      "CREATE TABLE keys(id); CREATE TABLE vals(key); PRAGMA user_version = 9;");
       },
       "ERROR: The registry database " + database.string() +
           " could not be used: while reading it first: it has a newer format (version 9) than "
           "this program reads.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    // The bytes are taken before both a read and a write are tried; each must fail with the case's
    // message and leave the file byte-for-byte unchanged.
    const std::string before = test::readFileBytes(database);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"query", "HKCU\\Software"}, {"add", "HKCU\\Software\\K", "/v", "v", "/f"}}) {
      const Outcome o = run(args);
      EXPECT_EQ(o.exitCode, 1);
      EXPECT_EQ(o.err, c.err);
    }
    EXPECT_TRUE(test::readFileBytes(database) == before);
  }
}

TEST_F(RegToolTest, ProgramsWritingAtOnceLoseNothing) {
  ok({"query", "HKCU\\Software"});  // the machine exists before the race
  // Six kvr-reg processes run at the same time, each adding its own subkey W0..W5 with a DWORD,
  // all against one database.
  constexpr int kWriters = 6;
  std::vector<pid_t> pids;
  for (int i = 0; i < kWriters; ++i) {
    pids.push_back(start({"add", "HKCU\\Software\\Race\\W" + std::to_string(i), "/v", "n", "/t",
                          "REG_DWORD", "/d", std::to_string(i), "/f"},
                         "", "w" + std::to_string(i)));
  }
  for (int i = 0; i < kWriters; ++i) {
    // Collected in start order; the tag has to match the one given to start so the right output
    // files are read.
    const Outcome o = finish(pids[static_cast<std::size_t>(i)], "w" + std::to_string(i));
    EXPECT_EQ(o.exitCode, 0) << o.err;
  }
  // Every subkey must be listed afterwards: none of the concurrent writes was lost.
  const Outcome o = run({"query", "HKCU\\Software\\Race"});
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_NE(o.out.find("HKEY_CURRENT_USER\\Software\\Race\\W" + std::to_string(i) + "\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kvr
