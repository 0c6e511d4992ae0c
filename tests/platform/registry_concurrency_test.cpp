// Several processes and threads writing one registry file at the same moment.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/posix/sqlite_registry_store.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

constexpr int kWritesEach = 150;

// Creates a key of its own and writes kWritesEach values into a shared key; true when every call
// succeeded.
bool writeMany(RegistryStore& store, const std::string& writer) {
  RegistryKey shared;
  RegistryKey own;
  if (store.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Shared", RegistryView::Bits32,
                    kKeyAllAccess, true, shared) != kErrorSuccess ||
      store.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Shared\\" + writer, RegistryView::Bits32,
                    kKeyAllAccess, true, own) != kErrorSuccess) {
    return false;
  }
  for (int i = 0; i < kWritesEach; ++i) {
    const std::string name = writer + "_" + std::to_string(i);
    if (store.setValue(shared, name, kRegDword, registryDwordData(i)) != kErrorSuccess) {
      return false;
    }
    if (store.setValue(own, "last", kRegSz, registryStringData(name)) != kErrorSuccess) {
      return false;
    }
  }
  return true;
}

TEST(RegistryConcurrency, ProcessesAndThreadsWriteOneFreshFileAtOnce) {
  test::TempDir dir;
  const auto file = dir / "registry.db";  // not created yet: the writers race to make it
  constexpr int kProcesses = 3;
  constexpr int kThreads = 2;

  int startPipe[2];
  ASSERT_EQ(pipe(startPipe), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(startPipe[1]);
      char go;
      (void)!read(startPipe[0], &go, 1);  // returns when the parent closes its end
      SqliteRegistryStore store(file, {});
      _exit(writeMany(store, "process" + std::to_string(p)) ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(startPipe[0]);

  SqliteRegistryStore store(file, {});
  std::vector<std::thread> threads;
  std::vector<int> threadOk(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { threadOk[t] = writeMany(store, "thread" + std::to_string(t)); });
  }
  close(startPipe[1]);  // everyone starts now
  for (std::thread& t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
  }
  for (int ok : threadOk) EXPECT_TRUE(ok);

  // Everything arrived, once, in the 32-bit view's home under Wow6432Node.
  SqliteRegistryStore reader(file, {});
  RegistryKey shared;
  ASSERT_EQ(reader.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Wow6432Node\\Shared",
                           RegistryView::Bits64, kKeyRead, false, shared),
            kErrorSuccess);
  std::vector<RegistryValue> values;
  ASSERT_EQ(reader.enumValues(shared, values), kErrorSuccess);
  EXPECT_EQ(values.size(), static_cast<std::size_t>((kProcesses + kThreads) * kWritesEach));
  std::vector<std::string> writers;
  ASSERT_EQ(reader.enumKeys(shared, writers), kErrorSuccess);
  EXPECT_EQ(writers.size(), static_cast<std::size_t>(kProcesses + kThreads));
  for (const std::string& writer : writers) {
    RegistryKey own;
    RegistryValue last;
    ASSERT_EQ(reader.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Shared\\" + writer,
                             RegistryView::Bits32, kKeyRead, false, own),
              kErrorSuccess);
    ASSERT_EQ(reader.queryValue(own, "last", last), kErrorSuccess);
    EXPECT_EQ(registryStringText(last.data), writer + "_" + std::to_string(kWritesEach - 1));
  }
}

}  // namespace
}  // namespace kvr
