/*
 * Builds one request-layer exchange from a StatsDirectRequest, runs it, and passes the body on
 * only when the reply came whole with a status from 1 to 399.
 */
#include "stats_direct_request.h"

#include "net/http/http_request.h"

namespace kvr {

std::optional<std::string> PerformStatsDirectRequest(HttpContext& context,
                                                     const StatsDirectRequest& request) {
  HttpRequest exchange;
  exchange.method = request.post ? "POST" : "GET";
  exchange.url = request.url;
  exchange.body = request.body;
  exchange.timeout = request.timeout;
  exchange.acceptLanguage = false;
  exchange.maxReplyBytes = request.maxReplyBytes;
  std::string body;
  const HttpReply reply = PerformHttpRequest(context, exchange, body);
  // A status of 0 or below fails just as any from 400 up does, such as 404.
  if (!reply.complete || reply.status <= 0 || reply.status >= 400) return std::nullopt;
  return body;
}

}  // namespace kvr
