/*
 * Tests the file-based named mutex across processes, using the platform_child helper. That helper
 * takes the lock, prints held or busy, and keeps the lock until its input pipe closes. One test
 * checks that processes started by the machine do not inherit a lock. Another checks how mutex
 * names become lock file names.
 */
#include "platform/posix/named_mutex_posix.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/test_machine.h"

extern char** environ;

namespace kvr {
namespace {

// The helper program, started with pipes on its input and output.
class Child {
 public:
  // Starts the helper with KVR_PREFIX pointing at the test prefix, so the helper opens the same
  // machine.
  Child(const std::filesystem::path& prefix, const std::string& mutexName) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Closes every descriptor above stderr in the child. If the child kept a copy of the pipe's
    // write end, its input would never end and release would hang.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::vector<std::string> env = {"KVR_PREFIX=" + prefix.string()};
    for (char** e = environ; *e; ++e) {
      // Copies the rest of the environment and drops any inherited KVR_PREFIX, so the child sees
      // only the one added above.
      if (std::string(*e).rfind("KVR_PREFIX=", 0) != 0) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KVR_PLATFORM_CHILD, mode = "hold-mutex", name = mutexName;
    char* argv[] = {program.data(), mode.data(), name.data(), nullptr};
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Child() { release(); }

  // The first line the child writes.
  std::string answer() {
    std::string line;
    char c;
    while (read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Ends the child and waits for it.
  void release() {
    if (pid_ <= 0) return;
    // Closing the input ends the child's read loop, and the child exits and frees its lock;
    // waitpid then reaps it.
    close(input_);
    close(output_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
  int output_ = -1;
};

TEST(NamedMutex, IsHeldAcrossProcesses) {
  test::TestMachine m;
  Child holder(m.prefix(), "_KVR4_Installer");
  ASSERT_EQ(holder.answer(), "held");
  // Names are independent: another name is still free while this one is held.
  EXPECT_EQ(m->acquireNamedMutex("_KVR4_Installer"), nullptr);
  EXPECT_NE(m->acquireNamedMutex("_KVR4_Other"), nullptr);

  holder.release();
  auto mine = m->acquireNamedMutex("_KVR4_Installer");
  ASSERT_NE(mine, nullptr);
  // Held here: a second taker, in this process or another, is refused.
  EXPECT_EQ(m->acquireNamedMutex("_KVR4_Installer"), nullptr);
  Child second(m.prefix(), "_KVR4_Installer");
  EXPECT_EQ(second.answer(), "busy");
  // Dropping the handle releases the lock.
  mine.reset();
  EXPECT_NE(m->acquireNamedMutex("_KVR4_Installer"), nullptr);
}

TEST(NamedMutex, ChildrenDoNotInheritTheLock) {
  test::TestMachine m;
  auto mine = m->acquireNamedMutex("inherit");
  ASSERT_NE(mine, nullptr);
  const std::filesystem::path fifo = m.prefix() / "gate";
  // The FIFO blocks the script until the test writes to it, so the child is still running when the
  // lock is dropped.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  m.writeScript("C:\\wait.sh", "read line < \"$KVR_PREFIX/gate\"\n");
  auto child = m->createProcess("C:\\wait.sh", "");
  ASSERT_NE(child, nullptr);
  mine.reset();
  // The child still runs, and the mutex is free.
  EXPECT_NE(m->acquireNamedMutex("inherit"), nullptr);
  { std::ofstream(fifo) << "go\n"; }
  while (!child->finished()) usleep(1000);
}

TEST(NamedMutex, FileNamesAreSafe) {
  EXPECT_EQ(mutexFileName("_KVR4_Installer"), "_KVR4_Installer.lock");
  EXPECT_EQ(mutexFileName("Global\\x"), "Global%5Cx.lock");
  // Separators and a leading dot are percent-encoded, so no name can leave the lock folder:
  // "../up" becomes "%2E.%2Fup".
  EXPECT_EQ(mutexFileName("../up"), "%2E.%2Fup.lock");
  // An empty name still gives a file name.
  EXPECT_EQ(mutexFileName(""), ".lock");
}

}  // namespace
}  // namespace kvr
