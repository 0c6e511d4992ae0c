/*
 * Sends the two statistics calls, get-token and insert, either through the anti-ban wrappers keyed
 * to the "stats" backup list or as one direct request built by direct(). Both entry points choose
 * the path by useBackupHosts. Both dereference transport.context without a check, so it must be
 * set before either is called.
 */
#include "stats_transport.h"

#include <optional>

#include "base/text.h"
#include "net/hosts/antiban.h"
#include "stats/stats_direct_request.h"

namespace kvr {
namespace {

bool isPage(const std::string& reply) {
  const std::string lower = toLower(reply);
  return lower.find("<html") != std::string::npos || lower.find("<?xml") != std::string::npos;
}

std::optional<std::string> direct(const StatsTransport& transport, const std::string& url,
                                  const std::string* body) {
  StatsDirectRequest request;
  request.url = url;
  request.post = body != nullptr;
  // The string_view points into the caller's body, which stays alive until
  // PerformStatsDirectRequest returns.
  if (body) request.body = *body;
  request.timeout = transport.directTimeout;
  request.maxReplyBytes = transport.maxReplyBytes;
  return PerformStatsDirectRequest(*transport.context, request);
}

}  // namespace

std::string RequestStatsToken(const StatsTransport& transport, const std::string& baseUrl) {
  const std::string url = baseUrl + "?action=get-token";
  std::string token;
  if (transport.useBackupHosts) {
    const ReplyCheck check = [](const std::string& reply) {
      return !reply.empty() && !isPage(reply);
    };
    std::string utf16;
    if (AntiBanHttpGetData(*transport.context, url, kStatsBackupListKey, &utf16, check)) {
      // The backup reply arrives as UTF-16LE bytes. It is decoded first, so the trim sees
      // characters rather than byte pairs.
      token = trimControl(decodeUtf16Le(utf16));
    }
  } else {
    token = direct(transport, url, nullptr).value_or(std::string());
  }
  // The cap applies on both paths. The direct path already caps its body, so the cap mostly bounds
  // a token from the backup hosts.
  if (token.size() > transport.maxReplyBytes) token.clear();
  return token;
}

std::string SendStatsInsert(const StatsTransport& transport, const std::string& baseUrl,
                            const std::string& body) {
  const std::string url = baseUrl + "?action=insert";
  if (transport.useBackupHosts) {
    const bool accepted =
        AntiBanHttpPostStream(*transport.context, url, body, kStatsBackupListKey, true);
    // A refused backup post reports kStatsNoToken, the same text the caller starts with.
    return accepted ? kStatsAccepted : kStatsNoToken;
  }
  // A failed direct insert yields kStatsPostFailed. Any reply that did arrive is returned as it
  // stands, for the caller to read.
  return direct(transport, url, &body).value_or(kStatsPostFailed);
}

}  // namespace kvr
