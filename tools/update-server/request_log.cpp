/*
 * Formats the two records kept for each request: a space-separated access line built from
 * sanitized fields, and a JSON object of the whole request for the dump file.
 */
#include "request_log.h"

#include <nlohmann/json.hpp>

namespace kvr::update_server {
namespace {

std::string field(const std::string& text, bool dropBlanks = false) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only the Range field drops blanks; other fields turn them into '?'.
    if (dropBlanks && (c == ' ' || c == '\t')) continue;
    // Every byte up to space and DEL becomes '?', so a field can never split the line; bytes from
    // 0x80 up are kept, and an empty field prints "-".
    out += (byte <= 0x20 || byte == 0x7f) ? '?' : c;
  }
  return out.empty() ? "-" : out;
}

}  // namespace

std::string requestLogLine(const httplib::Request& request, int status, std::uint64_t bodyBytes) {
  return field(request.method) + ' ' + field(request.target) + ' ' +
         field(request.get_header_value("Range"), true) + ' ' + std::to_string(status) + ' ' +
         std::to_string(bodyBytes) + ' ' + field(request.version) + ' ' +
         field(request.get_header_value("Host"));
}

std::string requestDumpLine(const httplib::Request& request) {
  nlohmann::ordered_json line;
  line["method"] = request.method;
  line["target"] = request.target;
  line["version"] = request.version;
  line["remote"] = request.remote_addr;
  nlohmann::ordered_json headers = nlohmann::ordered_json::array();
  for (const auto& [name, value] : request.headers) {
    // The library adds the connection's ends as headers of its own.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    // Each header becomes a [name, value] pair, and an array keeps both their order and any
    // repeated names.
    headers.push_back({name, value});
  }
  line["headers"] = std::move(headers);
  if (!request.body.empty()) line["body"] = request.body;
  // An indent of -1 puts the object on one line, and replace turns invalid UTF-8 into U+FFFD
  // instead of throwing.
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace kvr::update_server
