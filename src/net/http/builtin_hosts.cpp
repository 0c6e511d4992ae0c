/*
 * Collects the host part of each built-in service URL except the download server, in a fixed
 * order.
 */
#include "net/http/builtin_hosts.h"

#include "net/http/url_host.h"

namespace kvr::builtin_hosts {

std::vector<std::string> BuiltinHostNames() {
  std::vector<std::string> names;
  for (const char* url :
       {kUpdateServer, kStatsServer, kBakListStore1, kBakListStore2, kIpLookup1, kIpLookup2}) {
    names.push_back(GetUrlHost(url));
  }
  return names;
}

}  // namespace kvr::builtin_hosts
