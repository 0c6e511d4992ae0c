// Settings of the request layer and the backup-host lists. The defaults are the program's;
// tests shorten the time-outs and point the service addresses at loopback servers.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

#include "base/clock.h"
#include "net/http/builtin_hosts.h"

namespace kvr {

struct HttpSettings {
  // Each attempt of the retrying wrappers, and each fetch of a backup-host list.
  std::chrono::milliseconds requestTimeout{20000};
  // Each IP-to-country lookup.
  std::chrono::milliseconds ipLookupTimeout{6000};
  // A reply body above this size is a failed request.
  std::size_t maxReplyBytes = 8 * 1024 * 1024;
  // Follows at most this many redirects (http and https only).
  long maxRedirects = 5;
  // The system's CA bundle; empty means the HTTP client's default (defaultCaBundle()). The
  // machine's extra bundle is trusted besides it. Windows trusts its certificate store instead.
  std::filesystem::path systemCaBundle;

  // Service addresses (scheme, host and optional port; no trailing slash unless noted).
  std::string bakListStore1 = builtin_hosts::kBakListStore1;  // with trailing slash
  std::string bakListStore2 = builtin_hosts::kBakListStore2;  // with trailing slash
  std::string ipLookup1 = builtin_hosts::kIpLookup1;
  std::string ipLookup2 = builtin_hosts::kIpLookup2;
  std::string statsServer = builtin_hosts::kStatsServer;

  // Where the backup-host lists keep their cache: a folder under the common application data
  // folder ("Maker\\BkListData") and a key of the machine and user hives for the saved country
  // ("\\SOFTWARE\\Maker"). The maker's names come from the program; empty keeps nothing.
  std::string cacheFolder;
  std::string cacheRegistryKey;

  // Time source for the ages of the list cache and the saved country.
  const Clock* clock = &systemClock();
};

}  // namespace kvr
