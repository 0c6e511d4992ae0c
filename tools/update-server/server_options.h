// The command line of kvr-update-server.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_rules.h"

namespace kvr::update_server {

struct ServerOptions {
  std::filesystem::path root;
  std::string bindAddress = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::filesystem::path tlsCertificate;
  std::filesystem::path tlsKey;
  std::filesystem::path logFile;
  std::filesystem::path dumpFile;
  std::filesystem::path faultsFile;
  std::filesystem::path statsLogFile;
  std::string statsToken;
  std::chrono::seconds stallLimit{600};
  FaultSet faults;  // from the fault flags, for every path no faults-file rule matches

  // --make-test-ca DIR [--host NAME]...: write certificates and exit.
  std::filesystem::path testCaFolder;
  std::vector<std::string> testCaHosts;

  bool help = false;
};

// Returns an error message, or empty on success.
std::string parseCommandLine(const std::vector<std::string>& arguments, ServerOptions& options);

// True for addresses in 127.0.0.0/8, "::1" and "localhost".
bool isLoopbackAddress(const std::string& address);

extern const char* const kUsage;

}  // namespace kvr::update_server
