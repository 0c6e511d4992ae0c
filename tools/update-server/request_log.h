// The lines the server writes about each request it answered.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>

namespace kvr::update_server {

// "METHOD TARGET RANGE STATUS BYTES VERSION HOST": the target keeps its query, RANGE is the
// Range header without blanks or "-", BYTES counts the body bytes sent, HOST is the Host header
// or "-". Control characters and blanks inside a field become '?'.
std::string requestLogLine(const httplib::Request& request, int status, std::uint64_t bodyBytes);

// One JSON object: method, target, version, remote address, every header, and the body
// (bytes outside ASCII replaced) when there is one.
std::string requestDumpLine(const httplib::Request& request);

}  // namespace kvr::update_server
