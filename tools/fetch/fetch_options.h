// The command line of kvr-fetch.
#pragma once

#include <string>
#include <vector>

namespace kvr::fetch {

struct FetchOptions {
  std::string url;
  std::string file;
  int parts = 4;
  std::string md5;   // expected digest; empty: not checked
  int timeout = 30;  // stall limit in seconds
  int retries = 3;   // re-downloads allowed
  bool verbose = false;
  bool help = false;
};

// Returns an error message, or empty when the arguments are good.
std::string parseFetchOptions(const std::vector<std::string>& arguments, FetchOptions& options);

extern const char* const kFetchUsage;

}  // namespace kvr::fetch
