#include "net/http/url_host.h"

#include "base/text.h"

namespace kvr {
namespace {

// Where the parts of the authority lie in a URL.
struct Authority {
  std::size_t hostBegin = 0;
  std::size_t hostEnd = 0;  // also where ":port" starts, when there is one
  std::size_t end = 0;      // end of the authority (start of the path)
  bool found = false;
};

Authority findAuthority(std::string_view url) {
  Authority a;
  std::size_t begin = 0;
  if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    begin = scheme + 3;
  }
  a.end = url.find_first_of("/?#", begin);
  if (a.end == std::string_view::npos) a.end = url.size();
  // User information ends at the last "@" of the authority.
  const std::string_view authority = url.substr(begin, a.end - begin);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    begin += at + 1;
  }
  a.hostBegin = begin;
  a.hostEnd = a.end;
  if (begin < a.end && url[begin] == '[') {
    // "[address]" or "[address]:port"; anything else is taken whole as a malformed host.
    const std::size_t close = url.find(']', begin);
    const bool wellFormed = close != std::string_view::npos && close < a.end &&
                            (close + 1 == a.end || url[close + 1] == ':');
    a.hostEnd = wellFormed ? close + 1 : a.end;
  } else if (const std::size_t colon = url.find(':', begin);
             colon != std::string_view::npos && colon < a.end) {
    a.hostEnd = colon;
  }
  a.found = a.hostEnd > a.hostBegin;
  return a;
}

}  // namespace

std::string GetUrlHost(std::string_view url) {
  const Authority a = findAuthority(url);
  if (!a.found) return {};
  return toLower(url.substr(a.hostBegin, a.hostEnd - a.hostBegin));
}

std::string replaceUrlHost(std::string_view url, std::string_view newHost) {
  const Authority a = findAuthority(url);
  if (!a.found) return std::string(url);
  // A backup host with its own port replaces the URL's port too.
  const std::size_t close = newHost.rfind(']');
  const bool hostHasPort =
      newHost.find(':', close == std::string_view::npos ? 0 : close) != std::string_view::npos;
  const std::size_t replaceEnd = hostHasPort ? a.end : a.hostEnd;
  std::string out(url.substr(0, a.hostBegin));
  out += newHost;
  out += url.substr(replaceEnd);
  return out;
}

}  // namespace kvr
