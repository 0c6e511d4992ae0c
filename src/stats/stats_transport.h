// The two ways a statistics request reaches the service: straight to the given URL with a plain
// client, or through the request layer's retrying wrappers with the "stats" backup hosts.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace kvr {

class HttpContext;

// The result texts of a post (the service's own reply is the fourth kind).
inline constexpr const char* kStatsNoToken = "false0";     // no token; also the initial value
inline constexpr const char* kStatsAccepted = "ture";      // accepted through the backup hosts
inline constexpr const char* kStatsPostFailed = "falseP";  // the direct insert failed
inline constexpr const char* kStatsRepeat = "false6";      // the service asks for one repeat

inline constexpr const char* kStatsBackupListKey = "stats";

struct StatsTransport {
  HttpContext* context = nullptr;
  bool useBackupHosts = false;
  // Each direct request. The backup-host wrappers use the request layer's own time-out.
  std::chrono::milliseconds directTimeout{20000};
  // A longer direct reply, or a longer token, counts as a failed request.
  std::size_t maxReplyBytes = 64 * 1024;
};

// The token from baseUrl + "?action=get-token"; empty when none came.
// Backup hosts: a reply is taken when it is not empty and holds no "<html" or "<?xml" (any
// case); the token is the reply without blanks and control characters at its ends.
// Direct: the body of any complete, non-error reply, unchanged.
std::string RequestStatsToken(const StatsTransport& transport, const std::string& baseUrl);

// Posts body to baseUrl + "?action=insert" and returns the result text:
// backup hosts: kStatsAccepted when a reply passed the default reply test, else kStatsNoToken;
// direct: the reply body, or kStatsPostFailed when the request failed.
std::string SendStatsInsert(const StatsTransport& transport, const std::string& baseUrl,
                            const std::string& body);

}  // namespace kvr
