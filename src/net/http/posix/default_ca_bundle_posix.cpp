// The CA bundle libcurl was built to trust.
#include <curl/curl.h>

#include "net/http/curl_easy.h"
#include "net/http/tls_trust.h"

namespace kvr {

std::filesystem::path defaultCaBundle() {
  CurlEasy probe;
  char* path = nullptr;
  if (probe && curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &path) == CURLE_OK && path) {
    return path;
  }
  return {};
}

}  // namespace kvr
