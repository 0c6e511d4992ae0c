/*
 * Picks one proxy host and port from the machine's proxy setting. GetSystemProxy checks that the
 * setting is enabled and fits the buffer size, then passes the server list to ParseProxyList,
 * which splits the chosen entry at a colon.
 */
#include "net/http/system_proxy.h"

#include "platform/machine.h"

namespace kvr {
namespace {

// The system answers into a buffer of this size; a longer setting does not fit and fails.
constexpr std::size_t kProxyBufferSize = 4096;

}  // namespace

bool ParseProxyList(std::string_view list, std::string_view protocol, SystemProxy& proxy) {
  // Both functions reset proxy first, so a false return always leaves an empty host and port "0".
  proxy = SystemProxy{};
  std::string entry(list);
  const std::string marker = std::string(protocol) + "=";
  if (const std::size_t at = entry.find(marker); at != std::string::npos) {
    entry.erase(0, at + marker.size());
    // For "Http=p1:8080;Https=p1:8443" and "Http", the entry becomes "p1:8080".
    if (const std::size_t end = entry.find(';'); end != std::string::npos) entry.erase(end);
  }
  const std::size_t colon = entry.find(':');
  if (colon == std::string::npos) return false;
  proxy.host = entry.substr(0, colon);
  proxy.port = entry.substr(colon + 1);
  return true;
}

bool GetSystemProxy(const Machine& machine, std::string_view protocol, SystemProxy& proxy) {
  proxy = SystemProxy{};
  const ProxySetting setting = machine.proxy();
  if (!setting.enabled || setting.server.size() + setting.bypass.size() >= kProxyBufferSize) {
    return false;
  }
  return ParseProxyList(setting.server, protocol, proxy);
}

}  // namespace kvr
