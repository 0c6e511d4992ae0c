// Several processes and threads writing one registry file at the same moment, the file not yet
// made: a fresh machine whose installer, setup and tools start together. Each round starts from
// a missing file, and the test keeps the processor busy itself, so that the openers meet in
// every step of opening (making the file, switching it to WAL, creating the tables, the first
// read).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/sqlite_registry_store.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

constexpr int kWritesEach = 3;
constexpr int kProcesses = 6;
constexpr int kThreads = 6;

// KVR_REGISTRY_ROUNDS raises the number of rounds for a long run by hand.
int roundCount() {
  const char* text = std::getenv("KVR_REGISTRY_ROUNDS");
  const int rounds = text != nullptr ? std::atoi(text) : 0;
  return rounds > 0 ? rounds : 100;
}

// Creates a key of its own and writes kWritesEach values into a shared key; empty when every
// call succeeded, else what failed and why.
std::string writeMany(SqliteRegistryStore& store, const std::string& writer) {
  const auto failed = [&](const char* what) {
    return writer + ": " + what + ": " + store.lastError();
  };
  RegistryKey shared;
  RegistryKey own;
  if (store.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Shared", RegistryView::Bits32,
                    kKeyAllAccess, true, shared) != kErrorSuccess) {
    return failed("open the shared key");
  }
  if (store.openKey(RegistryHive::LocalMachine, "SOFTWARE\\Shared\\" + writer, RegistryView::Bits32,
                    kKeyAllAccess, true, own) != kErrorSuccess) {
    return failed("open its own key");
  }
  for (int i = 0; i < kWritesEach; ++i) {
    const std::string name = writer + "_" + std::to_string(i);
    if (store.setValue(shared, name, kRegDword, registryDwordData(i)) != kErrorSuccess) {
      return failed("write a shared value");
    }
    if (store.setValue(own, "last", kRegSz, registryStringData(name)) != kErrorSuccess) {
      return failed("write its last value");
    }
  }
  return {};
}

// Keeps every processor busy while it lives, so that the writers are preempted at any step.
class ProcessorLoad {
 public:
  ProcessorLoad() {
    const unsigned count = 2 * std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) {
      burners_.emplace_back([this] {
        volatile unsigned long spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~ProcessorLoad() {
    stop_ = true;
    for (std::thread& burner : burners_) burner.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> burners_;
};

// One round on a file that does not exist yet; every failure is added to failures.
void runRound(const std::filesystem::path& file, std::vector<std::string>& failures) {
  int startPipe[2];
  int reportPipe[2];
  ASSERT_EQ(pipe(startPipe), 0);
  ASSERT_EQ(pipe(reportPipe), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(startPipe[1]);
      close(reportPipe[0]);
      char go;
      (void)!read(startPipe[0], &go, 1);  // returns when the parent closes its end
      SqliteRegistryStore store(file, {});
      std::string failure = writeMany(store, "process" + std::to_string(p));
      if (!failure.empty()) {
        failure += "\n";
        (void)!write(reportPipe[1], failure.data(), failure.size());
      }
      _exit(failure.empty() ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(startPipe[0]);
  close(reportPipe[1]);

  std::vector<std::thread> threads;
  std::vector<std::string> threadFailures(kThreads);
  {
    ProcessorLoad load;
    for (int t = 0; t < kThreads; ++t) {
      // Each thread with a connection of its own, as the installer and a tool have.
      threads.emplace_back([&, t] {
        SqliteRegistryStore store(file, {});
        threadFailures[t] = writeMany(store, "thread" + std::to_string(t));
      });
    }
    close(startPipe[1]);  // everyone starts now
    for (std::thread& t : threads) t.join();
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failures.push_back("child " + std::to_string(pid) + " failed");
      }
    }
  }
  std::string reports;
  char buffer[512];
  for (ssize_t n; (n = read(reportPipe[0], buffer, sizeof buffer)) > 0;) reports.append(buffer, n);
  close(reportPipe[0]);
  if (!reports.empty()) failures.push_back(reports);
  for (const std::string& failure : threadFailures) {
    if (!failure.empty()) failures.push_back(failure);
  }
  if (!failures.empty()) return;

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

TEST(RegistryConcurrency, ProcessesAndThreadsWriteOneFreshFileAtOnce) {
  test::TempDir dir;
  const int rounds = roundCount();
  for (int round = 0; round < rounds; ++round) {
    // Not created yet: the writers race to make it.
    const auto file = dir / ("registry" + std::to_string(round) + ".db");
    std::vector<std::string> failures;
    runRound(file, failures);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(failures.empty()) << "round " << round << " of " << rounds << ":\n"
                                  << testing::PrintToString(failures);
  }
}

// A fresh file that another program keeps locked longer than the busy time-out: the open gives up
// and says why, and where.
TEST(RegistryConcurrency, OpenThatStaysLockedNamesItsCause) {
  test::TempDir dir;
  const auto file = dir / "registry.db";
  RegistryKey key;
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    sqlite3* db = nullptr;
    close(ready[0]);
    close(release[1]);
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      _exit(1);
    }
    (void)!write(ready[1], "r", 1);
    char go;
    (void)!read(release[0], &go, 1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char got = 0;
  ASSERT_EQ(read(ready[0], &got, 1), 1);

  SqliteRegistryStore::Options options;
  options.busyTimeout = std::chrono::milliseconds(200);
  SqliteRegistryStore late(file, options);
  EXPECT_EQ(late.openKey(RegistryHive::LocalMachine, "SOFTWARE", RegistryView::Bits64,
                         kKeyAllAccess, false, key),
            kErrorRegistryIoFailed);
  // The cause, the step of opening it stopped in, and how long it waited.
  for (const char* words :
       {"another program keeps it locked", "while reading it first", "after waiting 200 ms"}) {
    EXPECT_NE(late.lastError().find(words), std::string::npos) << late.lastError();
  }

  (void)!write(release[1], "g", 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Once the lock is gone the same store opens.
  EXPECT_EQ(late.openKey(RegistryHive::LocalMachine, "SOFTWARE", RegistryView::Bits64,
                         kKeyAllAccess, false, key),
            kErrorSuccess);
}

}  // namespace
}  // namespace kvr
