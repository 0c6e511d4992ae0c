/*
 * Sets the connection options of a libcurl handle: allowed protocols and redirects, no proxy, host
 * rewrites from the machine's hosts map, and peer verification against the CA bundles. Lists
 * handed to libcurl go through CurlEasy::keep, so they live as long as the handle. applyHttpProxy,
 * called after applyConnectionSettings, replaces the empty proxy it set.
 */
#include "net/http/connection_setup.h"

#include "net/http/tls_trust.h"
#include "platform/machine.h"

namespace kvr {
namespace {

// "name" or "name:port" (a bracketed IPv6 name keeps its brackets).
void splitHostPort(const std::string& text, std::string& host, std::string& port) {
  // Only a colon after the last ']' separates a port. So "[::1]:8080" gives host "[::1]" and port
  // "8080", while "[::1]" stays whole with an empty port.
  const std::size_t close = text.rfind(']');
  const std::size_t colon = text.rfind(':');
  if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  } else {
    host = text;
    port.clear();
  }
}

bool safeForList(const std::string& text) {
  for (const char c : text) {
    // A name with any byte at or below space, or an empty name, is rejected and its mapping
    // skipped.
    if (static_cast<unsigned char>(c) <= ' ') return false;
  }
  return !text.empty();
}

}  // namespace

std::vector<std::string> hostsMapConnectTo(const Machine& machine) {
  std::vector<std::string> withPort;
  std::vector<std::string> anyPort;
  for (const auto& [from, to] : machine.hostsMap()) {
    std::string host, port, address, addressPort;
    splitHostPort(from, host, port);
    splitHostPort(to, address, addressPort);
    if (!safeForList(host) || !safeForList(address)) continue;
    std::string entry = host + ":" + port + ":" + address + ":" + addressPort;
    (port.empty() ? anyPort : withPort).push_back(std::move(entry));
  }
  // A port-specific mapping for a host is placed ahead of that host's any-port mapping in the
  // list.
  withPort.insert(withPort.end(), anyPort.begin(), anyPort.end());
  return withPort;
}

void applyHostsMap(CurlEasy& easy, const Machine& machine) {
  curl_slist* list = nullptr;
  for (const std::string& entry : hostsMapConnectTo(machine)) {
    curl_slist* grown = curl_slist_append(list, entry.c_str());
    // If an append fails, the list built so far is kept and the remaining entries are dropped.
    if (!grown) break;
    list = grown;
  }
  if (list) curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, easy.keep(list));
}

void applyTlsTrust(CurlEasy& easy, TlsTrust& trust) {
  curl_easy_setopt(easy.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  // A combined bundle exists only when the machine's extra CA file holds certificates. Otherwise
  // the system bundle path is used, and when none is known libcurl keeps its own default.
  if (const auto pem = trust.combinedBundle()) {
    // The blob takes the place of the CA file, so it carries the system bundle as well.
    curl_blob blob{};
    blob.data = const_cast<char*>(pem->data());
    blob.len = pem->size();
    // CURL_BLOB_COPY makes libcurl copy the data, so the shared string may be released after this
    // call.
    blob.flags = CURL_BLOB_COPY;
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO_BLOB, &blob);
  } else if (const auto system = trust.systemBundle(); !system.empty()) {
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, system.c_str());
  }
}

void applyDirectConnection(CurlEasy& easy) {
  // An empty proxy switches off the proxy variables of the environment as well.
  curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
}

void applyHttpProxy(CurlEasy& easy, const std::string& host, const std::string& port) {
  long number = 0;
  for (const char c : port) {
    // Any non-digit resets the number to 0. The range check on the setopt line catches values the
    // loop lets through, so "99999", "" and "8a" all give port 80.
    if (c < '0' || c > '9' || number > 65535) {
      number = 0;
      break;
    }
    number = number * 10 + (c - '0');
  }
  curl_easy_setopt(easy.get(), CURLOPT_PROXY, host.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  curl_easy_setopt(easy.get(), CURLOPT_PROXYPORT, number > 0 && number <= 65535 ? number : 80L);
}

void applyProtocolLimits(CurlEasy& easy, long maxRedirects) {
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With no redirects allowed, libcurl returns the 3xx reply itself.
  curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
  curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, maxRedirects);
}

void applyConnectionSettings(CurlEasy& easy, const Machine& machine, TlsTrust& trust,
                             long maxRedirects) {
  applyProtocolLimits(easy, maxRedirects);
  applyDirectConnection(easy);
  applyHostsMap(easy, machine);
  applyTlsTrust(easy, trust);
}

}  // namespace kvr
