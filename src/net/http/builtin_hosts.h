// The server addresses built into the program, in one place. The machine's hosts map points
// these names elsewhere (the local update server in the demo and the tests).
#pragma once

#include <string>
#include <vector>

namespace kvr::builtin_hosts {

// The maker's servers: updates and download information, statistics, the setup download.
inline constexpr const char* kUpdateServer = "https://update.kelvra.com";
inline constexpr const char* kStatsServer = "https://stats.kelvra.com";
inline constexpr const char* kDownloadServer = "https://download.kelvra.com";

// The two storage buckets that hold the backup-host lists, in the order they are tried; the
// object name ("list", "list-kelvra") is appended.
inline constexpr const char* kBakListStore1 = "https://kelvra-hostlists.s3.amazonaws.com/";
inline constexpr const char* kBakListStore2 = "https://storage.googleapis.com/kelvra-hostlists/";
inline constexpr const char* kBakListObject = "list";
inline constexpr const char* kBakListProductObject = "list-kelvra";

// Public IP-geolocation services that tell the caller's country.
inline constexpr const char* kIpLookup1 = "https://ipinfo.io";
inline constexpr const char* kIpLookup2 = "http://ip-api.com";

// Every host name above but the download server's, for a hosts map that must cover the
// services (the download server is mapped on its own, where the setup lies).
std::vector<std::string> BuiltinHostNames();

}  // namespace kvr::builtin_hosts
