/*
 * Serves the two statistics actions. issueToken hands out tokens and remembers them in a
 * mutex-guarded set. insert decodes a posted record through decodeStatsBody, checks its
 * "timestamp" string against that set, and writes one JSON line per request to the shared log. The
 * reply is "true" only for a decodable JSON object whose timestamp was issued here.
 */
#include "stats_service.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "stats_record.h"

namespace kvr::update_server {
namespace {

// Cap on remembered tokens. Past it, tokens are still handed out but not stored, so records
// carrying them get "false6".
constexpr std::size_t kMaxTokens = 100000;
constexpr std::size_t kMaxLoggedBody = 4096;

}  // namespace

StatsService::StatsService(LineWriter& log, std::string fixedToken)
    : log_(log), fixedToken_(std::move(fixedToken)) {}

std::string StatsService::issueToken() {
  std::string token = fixedToken_;
  if (token.empty()) {
    token = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
  }
  std::lock_guard lock(mutex_);
  if (issued_.size() < kMaxTokens) issued_.insert(token);
  return token;
}

bool StatsService::wasIssued(const std::string& token) {
  std::lock_guard lock(mutex_);
  return issued_.count(token) != 0;
}

std::string StatsService::insert(const std::string& body, const std::string& target,
                                 const std::string& remote) {
  using Json = nlohmann::ordered_json;
  Json line;
  line["time"] = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  line["target"] = target;
  line["remote"] = remote;

  std::string reply;
  const DecodedRecord decoded = decodeStatsBody(body);
  Json record;
  if (decoded.json) {
    line["plaintext"] = *decoded.json;
    // Parses without exceptions: a syntax error yields a discarded value, which is_object()
    // rejects.
    record = Json::parse(*decoded.json, nullptr, false);
  }
  if (!decoded.json || !record.is_object()) {
    line["error"] = decoded.json ? "record is not a JSON object" : decoded.error;
    line["body"] = body.substr(0, kMaxLoggedBody);
    reply = "false2";
  } else {
    const Json* timestamp = record.contains("timestamp") ? &record["timestamp"] : nullptr;
    const bool known =
        timestamp != nullptr && timestamp->is_string() && wasIssued(timestamp->get<std::string>());
    line["token_issued"] = known;
    line["record"] = std::move(record);
    reply = known ? "true" : "false6";
  }
  line["reply"] = reply;
  // Invalid UTF-8 from the plaintext or body is replaced rather than making dump throw.
  log_.write(line.dump(-1, ' ', false, Json::error_handler_t::replace));
  return reply;
}

}  // namespace kvr::update_server
