// The host part of a URL, and the same URL on another host.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

// The host of url, lower-cased, without user name or port ("" when it has none). A bracketed
// IPv6 address keeps its brackets.
std::string GetUrlHost(std::string_view url);

// url with its host replaced by newHost (which may carry a port of its own, which then replaces
// the URL's). The host is found in the URL's authority without regard to case. url unchanged
// when it has no host.
std::string replaceUrlHost(std::string_view url, std::string_view newHost);

}  // namespace kvr
