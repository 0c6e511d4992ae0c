/*
 * Starts kvr-update-server as a child bound to port 0, learns the chosen port from its first
 * output line, and stops it with SIGTERM on destruction. Its request log, stats log, request dump,
 * faults file and optional test CA sit in a TempDir owned by the object, unless the options name
 * other files. The readers parse those files afresh on each call, so they show what the server has
 * written so far. waitForRequests keeps polling until enough log lines appear.
 */
#include "support/update_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kvr::test {
namespace {

// How long the constructor waits for the listening line, and how long waitForRequests polls.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kLogWaitLimit = std::chrono::seconds(30);

// Reads the first line the child writes, or gives up at the deadline or its end of output.
std::string readFirstLine(int fd) {
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  // The 100 ms poll timeout lets the deadline be checked even when the child writes nothing. A
  // read of 0 means every write end is closed, so the loop ends with whatever partial text has
  // come.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  return line.substr(0, line.find('\n'));
}

void stopProcess(pid_t pid) {
  // waitpid then blocks until the child exits, reaping it so that no zombie remains.
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<LoggedRequest> readRequestLog(const std::filesystem::path& file) {
  std::vector<LoggedRequest> lines;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    LoggedRequest line;
    // Fields are split on whitespace; a line with fewer than seven fields, or with a non-numeric
    // status or byte count, is dropped.
    if (fields >> line.method >> line.target >> line.range >> line.status >> line.bytes >>
        line.version >> line.host) {
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

std::vector<nlohmann::ordered_json> readJsonLines(const std::filesystem::path& file) {
  std::vector<nlohmann::ordered_json> lines;
  std::ifstream in(file);
  std::string text;
  while (std::getline(in, text)) {
    nlohmann::ordered_json line = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!line.is_discarded()) lines.push_back(std::move(line));
  }
  return lines;
}

UpdateServer::UpdateServer(UpdateServerOptions options)
    : options_(std::move(options)), state_(std::make_unique<TempDir>()) {
  // Defaults are filled in before the arguments are built, so logFile() and statsLogFile() report
  // the paths the server was given.
  if (options_.logFile.empty()) options_.logFile = *state_ / "requests.log";
  if (options_.statsLogFile.empty()) options_.statsLogFile = *state_ / "stats.log";
  if (options_.dumpFile.empty()) options_.dumpFile = *state_ / "requests.jsonl";
  faultsFile_ = *state_ / "faults.txt";
  writeFileBytes(faultsFile_, options_.faults);

  const std::string program = (binDir() / "kvr-update-server").string();
  // Port 0 leaves the choice of a free port to the system.
  std::vector<std::string> arguments = {program,
                                        "--root",
                                        options_.root.string(),
                                        "--port",
                                        "0",
                                        "--bind",
                                        options_.bind,
                                        "--log",
                                        options_.logFile.string(),
                                        "--request-dump",
                                        options_.dumpFile.string(),
                                        "--stats-log",
                                        options_.statsLogFile.string(),
                                        "--faults",
                                        faultsFile_.string(),
                                        "--stall-limit",
                                        std::to_string(options_.stallLimitSeconds)};
  if (options_.tls) {
    const TestCa ca = makeTestCa(*state_ / "ca", options_.tlsHosts);
    arguments.insert(arguments.end(),
                     {"--tls", ca.serverCertificate.string(), ca.serverKey.string()});
  }
  arguments.insert(arguments.end(), options_.extraArgs.begin(), options_.extraArgs.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int output[2];
  // O_CLOEXEC keeps the original pipe descriptors out of the child; only the dup2 copy on its
  // stdout survives exec.
  if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed so that read returns 0 once the child closes its stdout,
  // instead of waiting out the deadline.
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    throw std::runtime_error("cannot start " + program);
  }
  const std::string line = readFirstLine(output[0]);
  close(output[0]);

  const std::string prefix = "listening on ";
  // The prefix must start the line, and rfind takes the last colon, so a line such as "listening
  // on [::1]:41234" still yields 41234.
  const std::size_t colon = line.rfind(':');
  if (line.rfind(prefix, 0) != 0 || colon == std::string::npos) {
    stopProcess(pid_);
    throw std::runtime_error("kvr-update-server did not start (said: \"" + line + "\")");
  }
  port_ = std::stoi(line.substr(colon + 1));
}

UpdateServer::~UpdateServer() {
  // Members are destroyed after this body, so the TempDir is removed only once the server has
  // exited.
  if (pid_ > 0) stopProcess(pid_);
}

std::string UpdateServer::baseUrl() const {
  const std::string host =
      options_.bind.find(':') == std::string::npos ? options_.bind : "[" + options_.bind + "]";
  return std::string(options_.tls ? "https://" : "http://") + host + ":" + std::to_string(port_);
}

std::string UpdateServer::url(std::string_view path) const {
  return baseUrl() + std::string(path);
}

std::filesystem::path UpdateServer::caFile() const {
  return *state_ / "ca" / "ca.pem";
}

void UpdateServer::setFaults(const std::string& text) {
  // Written aside and renamed so the server never reads half a file.
  const std::filesystem::path temporary = faultsFile_.string() + ".new";
  writeFileBytes(temporary, text);
  std::filesystem::rename(temporary, faultsFile_);
}

std::vector<LoggedRequest> UpdateServer::requests() const {
  return readRequestLog(logFile());
}

std::vector<LoggedRequest> UpdateServer::waitForRequests(std::size_t count) const {
  const auto deadline = std::chrono::steady_clock::now() + kLogWaitLimit;
  std::vector<LoggedRequest> lines = requests();
  // On timeout the shorter list is returned, so callers still compare its size themselves.
  while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lines = requests();
  }
  return lines;
}

std::vector<nlohmann::ordered_json> UpdateServer::statsRecords() const {
  return readJsonLines(statsLogFile());
}

std::vector<nlohmann::ordered_json> UpdateServer::requestDumps() const {
  return readJsonLines(options_.dumpFile);
}

}  // namespace kvr::test
