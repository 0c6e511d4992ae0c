#include "platform/web_address.h"

#include <cctype>

namespace kvr {

namespace {
constexpr std::size_t kMaxUrlLength = 8192;
}  // namespace

bool isWebAddress(const std::string& url) {
  if (url.empty() || url.size() > kMaxUrlLength) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  std::string scheme;
  for (char c : url.substr(0, 8)) {
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::size_t rest;
  if (scheme.starts_with("http://")) {
    rest = 7;
  } else if (scheme.starts_with("https://")) {
    rest = 8;
  } else {
    return false;
  }
  return url.size() > rest && url[rest] != '/';
}

}  // namespace kvr
