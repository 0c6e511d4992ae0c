// The system proxy setting as the request layer and the download controller read it.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

class Machine;

struct SystemProxy {
  std::string host;
  std::string port = "0";
};

// Picks the proxy for protocol (for example "Http", compared with exact case) from a proxy list
// such as "Http=p1:8080;Https=p1:8443" or "p1:3128": the entry "protocol=" when there is one,
// else the whole list, split at its first ":". False (empty host, port "0") without a ":".
bool ParseProxyList(std::string_view list, std::string_view protocol, SystemProxy& proxy);

// The machine's proxy setting for protocol. False (empty host, port "0") when no named proxy is
// set or the list cannot be read.
bool GetSystemProxy(const Machine& machine, std::string_view protocol, SystemProxy& proxy);

}  // namespace kvr
