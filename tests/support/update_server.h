// Runs the real kvr-update-server on a free loopback port for one test and stops it again.
//
//   kvr::test::UpdateServer server({.root = dir.path()});
//   fetch(server.url("/dl-info-kvrnew.upt"));
//   server.setFaults("/KVR_Setup.exe fail-times 1 reset-after 1000\n");
//   auto lines = server.waitForRequests(2);
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace kvr::test {

struct UpdateServerOptions {
  std::filesystem::path root;          // the folder served (required)
  std::string bind = "127.0.0.1";      // another loopback address plays a second host
  bool tls = false;                    // serve HTTPS with a fresh test CA, see caFile()
  std::vector<std::string> tlsHosts;   // extra host names for the server certificate
  std::string faults;                  // first content of the faults file
  std::vector<std::string> extraArgs;  // e.g. {"--reset-after", "100"}, {"--stats-token", "T"}
  int stallLimitSeconds = 600;
  // Where the server writes; by default files in the helper's own temporary folder.
  std::filesystem::path logFile;
  std::filesystem::path statsLogFile;
  std::filesystem::path dumpFile;
};

// One line of the request log.
struct LoggedRequest {
  std::string method;
  std::string target;  // path with query
  std::string range;   // the Range header, or "-"
  int status = 0;
  std::uint64_t bytes = 0;  // body bytes sent
  std::string version;      // "HTTP/1.0" or "HTTP/1.1"
  std::string host;         // the Host header, or "-"
};

std::vector<LoggedRequest> readRequestLog(const std::filesystem::path& file);

// Reads a file of JSON lines (stats log, request dump); bad lines are skipped.
std::vector<nlohmann::ordered_json> readJsonLines(const std::filesystem::path& file);

class UpdateServer {
 public:
  // Starts the server and waits for its "listening on" line; throws std::runtime_error when it
  // does not start (bad options, non-loopback address, broken faults file).
  explicit UpdateServer(UpdateServerOptions options);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  int port() const { return port_; }
  const std::string& address() const { return options_.bind; }
  // "http://127.0.0.1:PORT" (or https), and that followed by `path`.
  std::string baseUrl() const;
  std::string url(std::string_view path) const;
  // The CA certificate that signed the server's certificate (TLS only).
  std::filesystem::path caFile() const;

  // Replaces the faults file; the server applies it from its next request on.
  void setFaults(const std::string& text);

  std::vector<LoggedRequest> requests() const;
  // The request log once it has at least `count` lines (the server writes a line just after
  // the answer, so a client may finish first); gives up after half a minute.
  std::vector<LoggedRequest> waitForRequests(std::size_t count) const;
  std::vector<nlohmann::ordered_json> statsRecords() const;
  std::vector<nlohmann::ordered_json> requestDumps() const;

  const std::filesystem::path& logFile() const { return options_.logFile; }
  const std::filesystem::path& statsLogFile() const { return options_.statsLogFile; }

 private:
  UpdateServerOptions options_;
  std::unique_ptr<TempDir> state_;
  std::filesystem::path faultsFile_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace kvr::test
