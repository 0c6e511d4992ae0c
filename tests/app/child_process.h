// Runs a program as a child process for the tests: standard input and output through pipes,
// standard error into a file, an environment of our choosing. Waits have no time-out: CTest's
// own limit ends a test that hangs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace kvr::test {

struct ChildResult {
  int exitCode = -1;  // -1: ended by a signal
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // env: "NAME=value" entries that replace or add to this process's environment; "NAME=" drops.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env)
      : errFile_(dir_ / "stderr") {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    std::vector<std::string> argStrings{program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<std::string> envStrings = environment(env);
    std::vector<char*> argv, envp;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int error =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    if (error != 0) throw std::runtime_error("cannot start " + program.string());
  }
  ~ChildProcess() {
    closeStdin();
    if (pid_ > 0) wait();
    if (stdout_ >= 0) close(stdout_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // One line of standard output, without its line end; what came before EOF at the end.
  std::string readLine() {
    std::string line;
    char c;
    while (read(stdout_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }

  void closeStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }

  ChildResult wait() {
    ChildResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = read(stdout_, buffer, sizeof buffer)) > 0) result.out.append(buffer, n);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    result.err = readFileBytes(errFile_);
    return result;
  }

 private:
  static std::vector<std::string> environment(const std::vector<std::string>& changes) {
    std::vector<std::string> result;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const std::string& change : changes) replaced |= nameOf(change) == nameOf(entry);
      if (!replaced) result.push_back(entry);
    }
    for (const std::string& change : changes) {
      if (!change.ends_with('=')) result.push_back(change);
    }
    return result;
  }

  TempDir dir_;
  std::filesystem::path errFile_;
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

// Runs the program to its end with standard input closed.
inline ChildResult runChild(const std::filesystem::path& program,
                            const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  ChildProcess child(program, args, env);
  child.closeStdin();
  return child.wait();
}

}  // namespace kvr::test
