// kvr-fetch run as a real program against the local update server: downloads, its results and
// exit status, and resuming after being killed at random points.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_bytes.h"
#include "support/update_server.h"

namespace kvr {
namespace {

using test::readFileBytes;
using test::TempDir;
using test::UpdateServer;
using test::writeFileBytes;

std::string md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  return text;
}

struct FetchRun {
  int exitCode = -1;
  bool killed = false;
  std::string out;
  std::string err;
};

class FetchToolTest : public ::testing::Test {
 protected:
  // Starts kvr-fetch with args, its output going to files named after tag.
  pid_t start(const std::vector<std::string>& args, const std::string& tag) {
    const std::string program = (test::binDir() / "kvr-fetch").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string out = (dir_ / (tag + ".out")).string();
    const std::string err = (dir_ / (tag + ".err")).string();
    const std::string cache = (dir_ / "cache").string();
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
      unsetenv("KVR_PREFIX");  // no machine: straight to the loopback server
      setenv("XDG_CACHE_HOME", cache.c_str(), 1);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    return pid;
  }

  FetchRun wait(pid_t pid, const std::string& tag) {
    FetchRun run;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) {
      if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
      run.killed = WIFSIGNALED(status);
    }
    run.out = readFileBytes(dir_ / (tag + ".out"));
    run.err = readFileBytes(dir_ / (tag + ".err"));
    return run;
  }

  FetchRun fetch(const std::vector<std::string>& args, const std::string& tag = "run") {
    return wait(start(args, tag), tag);
  }

  // Bytes the server sent in all its answers.
  static std::uint64_t bytesServed(const UpdateServer& server) {
    std::uint64_t total = 0;
    for (const test::LoggedRequest& request : server.requests()) total += request.bytes;
    return total;
  }

  // DownloadedSize of a state file (UTF-16 LE), 0 when there is none.
  static std::int64_t downloadedSize(const std::filesystem::path& stateFile) {
    if (!std::filesystem::exists(stateFile)) return 0;
    std::string narrow;
    const std::string bytes = readFileBytes(stateFile);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i + 1] == 0) narrow += bytes[i];
    }
    const std::string key = "DownloadedSize=";
    const std::size_t at = narrow.find(key);
    return at == std::string::npos ? 0 : std::stoll(narrow.substr(at + key.size()));
  }

  TempDir dir_;
};

TEST_F(FetchToolTest, DownloadsVerifiesAndReportsEveryOutcome) {
  const std::string content = test::patternBytes(3 * 1024 * 1024 + 11);
  writeFileBytes(dir_ / "root" / "setup.bin", content);
  UpdateServer server({.root = dir_ / "root"});
  const std::string target = (dir_ / "got" / "setup.bin").string();

  FetchRun ok = fetch({server.url("/setup.bin"), target, "--md5", md5Hex(content)});
  EXPECT_EQ(ok.exitCode, 0) << ok.out << ok.err;
  EXPECT_EQ(readFileBytes(target), content);
  EXPECT_NE(ok.out.find("complete"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("MD5 verified"), std::string::npos) << ok.out;
  // Not a terminal: one final line and no progress bar.
  EXPECT_EQ(std::count(ok.out.begin(), ok.out.end(), '\n'), 1) << ok.out;
  EXPECT_FALSE(std::filesystem::exists(target + ".dat"));

  // An upper-case digest matches too.
  std::string upper = md5Hex(content);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(fetch({server.url("/setup.bin"), target, "--md5", upper, "--parts", "1"}).exitCode, 0);

  FetchRun wrong =
      fetch({server.url("/setup.bin"), target, "--md5", md5Hex("other"), "--retries", "0"});
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_NE(wrong.out.find("(true, 4)"), std::string::npos) << wrong.out;
  EXPECT_TRUE(std::filesystem::exists(target));  // a wrong file is left for inspection

  FetchRun missing = fetch({server.url("/nothing.bin"), target, "--retries", "0"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("(false, 2)"), std::string::npos) << missing.out;

  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{},
                                             {server.url("/setup.bin")},
                                             {"ftp://x/y", target},
                                             {server.url("/a"), target, "--parts", "0"},
                                             {server.url("/a"), target, "--md5", "xyz"}}) {
    FetchRun usage = fetch(bad);
    EXPECT_EQ(usage.exitCode, 2) << usage.err;
    EXPECT_NE(usage.err.find("usage: kvr-fetch"), std::string::npos);
  }
}

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~RefusingPort() { ::close(fd_); }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A loopback server that answers every connection with a broken reply header.
class GarbageServer {
 public:
  GarbageServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(fd_, 16) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
    thread_ = std::thread([this] {
      for (;;) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;  // the listening socket was shut down
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        const char reply[] = "HTTP/1.1 200 OK\r\nno header line\r\n\r\n";
        (void)::send(client, reply, sizeof reply - 1, MSG_NOSIGNAL);
        ::close(client);
      }
    });
  }
  ~GarbageServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  GarbageServer(const GarbageServer&) = delete;
  GarbageServer& operator=(const GarbageServer&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The last line names the cause of the failure, not only the result code.
TEST_F(FetchToolTest, AFailureNamesItsCause) {
  writeFileBytes(dir_ / "root" / "setup.bin", test::patternBytes(256 * 1024));
  UpdateServer server({.root = dir_ / "root", .faults = "/stalls.bin stall-after 1000\n"});
  writeFileBytes(dir_ / "root" / "stalls.bin", test::patternBytes(256 * 1024));
  RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  GarbageServer garbage;
  ASSERT_NE(garbage.port(), 0);
  const std::string target = (dir_ / "got" / "setup.bin").string();
  struct Case {
    std::string what;
    std::string url;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"missing file", server.url("/nothing.bin"), "HTTP 404"},
      {"refused port", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/setup.bin",
       "connection refused"},
      {"unknown host name", "http://kvr-no-such-host.invalid/setup.bin", "host name not found"},
      {"broken reply header", "http://127.0.0.1:" + std::to_string(garbage.port()) + "/setup.bin",
       "bad reply header"},
      {"stall", server.url("/stalls.bin"), "stalled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(target);
    std::filesystem::remove(target + ".dat");
    const FetchRun run = fetch({c.url, target, "--retries", "0", "--timeout", "1"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    // One line, ending in the cause.
    const std::size_t lineStart = run.out.rfind('\n', run.out.size() - 2);
    const std::string last = run.out.substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    EXPECT_NE(last.find("failed with result"), std::string::npos) << last;
    EXPECT_NE(last.find(": " + c.cause), std::string::npos) << last;
  }
}

TEST_F(FetchToolTest, KilledAtRandomPointsThenRunAgainGivesTheFileAndFetchesOnlyTheRest) {
  // Slow enough (4 x 1 MB/s) that every kill lands mid-transfer: the last kill point is at most
  // 75 % of the file claimed, plus at most 2 MiB received beyond the claim, so the download never
  // ends first. The points are seeded and counted in bytes, never in time.
  const std::string content = test::patternBytes(20 * 1024 * 1024 + 4097);
  const std::string md5 = md5Hex(content);
  writeFileBytes(dir_ / "root" / "setup.bin", content);
  const std::string target = (dir_ / "got" / "setup.bin").string();
  const std::int64_t size = static_cast<std::int64_t>(content.size());
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> step(0.05, 0.25);
  std::uniform_int_distribution<std::int64_t> extraBytes(0, 2 * 1024 * 1024);
  // Bytes the target holds (its holes not counted): what the killed run had received.
  const auto received = [&target] {
    struct stat info {};
    return ::stat(target.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_blocks) * 512
                                              : std::int64_t{0};
  };

  std::int64_t claimed = 0;
  double mark = 0;
  // A server per run, so that each run's requests can be counted on their own; all on one port,
  // as a state file resumes only the URL it was made for.
  int port = 0;
  auto serve = [&] {
    auto server = std::make_unique<UpdateServer>(test::UpdateServerOptions{
        .root = dir_ / "root", .extraArgs = {"--rate", "1000000", "--port", std::to_string(port)}});
    port = server->port();
    return server;
  };
  for (int kill = 0; kill < 3; ++kill) {
    SCOPED_TRACE(kill);
    const std::unique_ptr<UpdateServer> server = serve();
    const pid_t pid = start({server->url("/setup.bin"), target, "--md5", md5}, "killed");
    // The kill point: once the state file claims a seeded share of the file, and the target
    // holds a seeded number of bytes more, so that it lands anywhere between two saves of the
    // state file.
    mark += step(random);
    const auto threshold = static_cast<std::int64_t>(mark * static_cast<double>(size));
    int status = 0;
    bool exited = false;
    while (!(exited = waitpid(pid, &status, WNOHANG) == pid) &&
           downloadedSize(target + ".dat") < threshold) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (exited) break;  // it finished first; nothing left to resume
    const std::int64_t beyond = downloadedSize(target + ".dat") + extraBytes(random);
    while (!(exited = waitpid(pid, &status, WNOHANG) == pid) && received() < beyond) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (exited) break;
    ::kill(pid, SIGKILL);
    FetchRun run = wait(pid, "killed");
    if (!run.killed) break;
    // The state file only ever grows, and claims no byte beyond the file.
    const std::int64_t now = downloadedSize(target + ".dat");
    EXPECT_GE(now, claimed);
    EXPECT_LE(now, size);
    claimed = now;
  }
  EXPECT_GT(claimed, 0);

  const std::unique_ptr<UpdateServer> server = serve();
  FetchRun last = fetch({server->url("/setup.bin"), target, "--md5", md5});
  ASSERT_EQ(last.exitCode, 0) << last.out << last.err;
  EXPECT_EQ(md5Hex(readFileBytes(target)), md5);
  // The last run fetched only what the state file did not claim, plus what the probe got
  // before it was cut off.
  server->waitForRequests(1);
  const std::int64_t served = static_cast<std::int64_t>(bytesServed(*server));
  EXPECT_LE(served, size - claimed + 1024 * 1024)
      << "served " << served << " of " << size << " with " << claimed << " claimed";
}

}  // namespace
}  // namespace kvr
