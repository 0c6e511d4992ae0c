// kvr-update-server: the local update server for tests and demos (see --help).
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "server_options.h"
#include "test_ca.h"
#include "update_server.h"

int main(int argc, char** argv) {
  using namespace kvr::update_server;
  // Ignoring SIGPIPE keeps a peer that leaves mid-body from killing the process; the write fails
  // with EPIPE instead.
  std::signal(SIGPIPE, SIG_IGN);

  ServerOptions options;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (std::string error = parseCommandLine(arguments, options); !error.empty()) {
    std::fprintf(stderr, "kvr-update-server: %s\n%s", error.c_str(), kUsage);
    // A command-line error exits with 2 and the usage text, while setup failures below exit with
    // 1.
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // --make-test-ca only writes the CA and exits, and no server is started.
  if (!options.testCaFolder.empty()) {
    if (std::string error = makeTestCa(options.testCaFolder, options.testCaHosts); !error.empty()) {
      std::fprintf(stderr, "kvr-update-server: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  UpdateServer server(options);
  if (std::string error = server.prepare(); !error.empty()) {
    std::fprintf(stderr, "kvr-update-server: %s\n", error.c_str());
    return 1;
  }
  // An IPv6 address, which is one containing a colon, is bracketed so that address:port reads
  // clearly, as in [::1]:8080.
  const std::string address = options.bindAddress.find(':') == std::string::npos
                                  ? options.bindAddress
                                  : "[" + options.bindAddress + "]";
  std::printf("listening on %s:%d\n", address.c_str(), server.port());
  // Flushed at once because a piped stdout is fully buffered, and the line would otherwise wait
  // until exit.
  std::fflush(stdout);
  return server.serve() ? 0 : 1;
}
