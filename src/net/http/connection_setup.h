// What every libcurl handle of the program gets before it connects, shared by the small
// requests and the transfer engine: the machine's hosts map, the trusted CAs, the proxy choice
// and the allowed protocols.
#pragma once

#include <string>
#include <vector>

#include "net/http/curl_easy.h"

namespace kvr {

class Machine;
class TlsTrust;

// The hosts map as libcurl connect-to entries ("host:port:address:port"; an entry without a
// port matches every port). Entries with a port come first so that they win.
std::vector<std::string> hostsMapConnectTo(const Machine& machine);

// Sends every request for a mapped host name to the address the map gives, keeping the URL's
// host for the Host header and the TLS name check. Applies to redirects too.
void applyHostsMap(CurlEasy& easy, const Machine& machine);

// Verifies peers and host names against the system's CAs and the machine's extra bundle.
void applyTlsTrust(CurlEasy& easy, TlsTrust& trust);

// Always direct, whatever http_proxy and friends say in the environment.
void applyDirectConnection(CurlEasy& easy);

// Through the HTTP proxy host:port (a port of "0" or "" means 80).
void applyHttpProxy(CurlEasy& easy, const std::string& host, const std::string& port);

// http and https only, for the first URL and for redirects; no signals (threads).
void applyProtocolLimits(CurlEasy& easy, long maxRedirects);

// Hosts map, TLS trust, direct connection and protocol limits together.
void applyConnectionSettings(CurlEasy& easy, const Machine& machine, TlsTrust& trust,
                             long maxRedirects);

}  // namespace kvr
