// The host's local update servers as the Windows tests under Wine see them
// (tests/net/win32/update_servers.sh, started by the CTest fixture net_servers).
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace kvr {

// The fixture's folder as this program sees it: the host's root is drive Z: under Wine.
inline std::filesystem::path serversFolder() {
  const char* state = std::getenv("KVR_NET_SERVERS");
  if (!state || !*state) return {};
  std::string path = std::string("Z:") + state;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

struct Servers {
  std::filesystem::path folder;
  int plainPort = 0;
  int tlsPort = 0;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(plainPort) + path;
  }
  std::string tlsUrl(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(tlsPort) + path;
  }
  // The plain server's request dumps whose target is target (or also other, when given), once
  // there are count of them (it writes each just after its answer); gives up after half a minute.
  std::vector<nlohmann::json> dumpsOf(const std::string& target, std::size_t count,
                                      const std::string& other = {}) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::vector<nlohmann::json> found;
      std::ifstream in(folder / "plain.jsonl");
      for (std::string line; std::getline(in, line);) {
        nlohmann::json dump = nlohmann::json::parse(line, nullptr, false);
        if (dump.is_discarded()) continue;
        const std::string seen = dump.value("target", "");
        if (seen == target || (!other.empty() && seen == other)) found.push_back(dump);
      }
      if (found.size() >= count || std::chrono::steady_clock::now() > deadline) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

// The service's numbers for a refused certificate or a failed secure channel.
inline bool isSecureFailure(int error) {
  switch (error) {
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
      return true;
    default:
      return false;
  }
}

// The servers of the fixture; false when they are not running.
inline bool findServers(Servers& servers) {
  servers.folder = serversFolder();
  std::ifstream ports(servers.folder / "ports");
  return !servers.folder.empty() &&
         static_cast<bool>(ports >> servers.plainPort >> servers.tlsPort);
}

}  // namespace kvr
