/*
 * Builds a throw-away certificate authority by running kvr-update-server with --make-test-ca and
 * one --host pair per extra host. It waits for that program to exit and returns the three file
 * paths it is expected to have written into the folder. A failed spawn, an abnormal exit or a
 * non-zero exit throws.
 */
#include "support/test_ca.h"

#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "support/temp_dir.h"

extern char** environ;

namespace kvr::test {

TestCa makeTestCa(const std::filesystem::path& folder, const std::vector<std::string>& hosts) {
  const std::string program = (binDir() / "kvr-update-server").string();
  std::vector<std::string> arguments = {program, "--make-test-ca", folder.string()};
  for (const std::string& host : hosts) {
    arguments.push_back("--host");
    arguments.push_back(host);
  }
  std::vector<char*> argv;
  // argv points into the strings of `arguments`, which must stay unchanged until posix_spawn has
  // returned.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("making the test CA failed in " + folder.string());
  }
  return {folder / "ca.pem", folder / "server.pem", folder / "server.key"};
}

}  // namespace kvr::test
