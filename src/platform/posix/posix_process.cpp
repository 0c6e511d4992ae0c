/*
 * Tells what kind of program a file is from its first bytes, and starts child processes with
 * posix_spawn. spawnProcess builds the child's argv and environment as string vectors and turns
 * them into null-terminated pointer arrays. It sets file actions and attributes before the spawn
 * call and wraps the new pid in a PosixProcess. The caller then polls finished(), which reaps the
 * child without blocking and keeps its exit code.
 */
#include "platform/posix/posix_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/pe_version.h"

extern char** environ;

namespace kvr {

namespace {

class PosixProcess final : public Process {
 public:
  explicit PosixProcess(pid_t pid) : pid_(pid) {}

  // A child that is never waited for stays a zombie until this process ends; the program ends
  // soon after its children in every flow, and waiting here could block the loop.
  ~PosixProcess() override = default;

  // Polls without blocking: waitpid with WNOHANG returns 0 while the child still runs. Once the
  // child is reaped its pid cannot be waited for again, so done_ keeps the result and later calls
  // return at once.
  bool finished() override {
    if (done_) return true;
    int status = 0;
    pid_t result;
    do {
      result = waitpid(pid_, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return false;
    done_ = true;
    if (result < 0) {
      exitCode_ = -1;  // reaped elsewhere; the code is lost
    } else if (WIFEXITED(status)) {
      exitCode_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      // A child killed by a signal gets 128 plus the signal number, so signal 9 gives 137.
      exitCode_ = 128 + WTERMSIG(status);
    }
    return true;
  }
  int exitCode() const override { return exitCode_; }
  int pid() const override { return pid_; }

 private:
  pid_t pid_;
  bool done_ = false;
  int exitCode_ = 0;
};

// The environment of the child: the caller's, with the given entries replacing their names.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> result;
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    // An environment entry is dropped when any extra entry has the same name, the text before the
    // first '='. For example, PATH=/bin in environ with extra PATH=/x leaves only PATH=/x,
    // appended after the kept entries. Two extra entries with one name are both appended.
    for (const std::string& x : extra) replaced = replaced || nameOf(x) == nameOf(entry);
    if (!replaced) result.push_back(std::move(entry));
  }
  result.insert(result.end(), extra.begin(), extra.end());
  return result;
}

// The pointers point into the strings' own buffers and end in the null that argv and envp need.
// The strings must stay alive and unresized until the spawn call returns.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ExecutableKind executableKind(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return ExecutableKind::Missing;
  std::ifstream in(file, std::ios::binary);
  // The buffer is zero-filled so that bytes past a short read compare as zero. got holds the count
  // actually read, which is below 4 for tiny files.
  std::array<unsigned char, 64> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got >= 4 && std::memcmp(head.data(),
                              "\x7f"
                              "ELF",
                              4) == 0)
    return ExecutableKind::Native;
  if (got >= 2 && head[0] == '#' && head[1] == '!') return ExecutableKind::Native;
  if (peHeaderOffset(FileByteSource(file))) return ExecutableKind::Pe;
  return ExecutableKind::Other;
}

std::unique_ptr<Process> spawnProcess(const SpawnRequest& request, int& errorNumber) {
  errorNumber = 0;
  if (request.arguments.empty() || request.program.empty()) {
    errorNumber = EINVAL;
    return nullptr;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!request.workingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());
  }
  // Descriptors of this process (the named mutex lock among them) stay here.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling and an empty signal mask.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // The arguments are copied because pointers() needs non-const strings to hand out char*.
  std::vector<std::string> arguments = request.arguments;
  std::vector<std::string> environment = childEnvironment(request.environment);
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);

  pid_t pid = 0;
  // Both calls return an errno value instead of setting errno, which is why result is passed on as
  // errorNumber. posix_spawnp searches PATH for the program.
  const int result = request.searchPath ? posix_spawnp(&pid, request.program.c_str(), &actions,
                                                       &attributes, argv.data(), envp.data())
                                        : posix_spawn(&pid, request.program.c_str(), &actions,
                                                      &attributes, argv.data(), envp.data());
  // The attributes and actions are needed only for the spawn call, so they are destroyed on
  // success and failure alike.
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) {
    errorNumber = result;
    return nullptr;
  }
  return std::make_unique<PosixProcess>(pid);
}

}  // namespace kvr
