// Sends a response body through the HTTP library in chunks, counting what went out and
// applying the body faults: reset or stall after N bytes, a rate limit, no Content-Length.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "connection_socket.h"

namespace kvr::update_server {

class BodySource {
 public:
  virtual ~BodySource() = default;
  // Reads exactly `count` bytes at `offset`; false on any failure.
  virtual bool read(std::uint64_t offset, char* into, std::size_t count) = 0;
};

// An open file (nullptr when it cannot be opened); offsets are 64-bit.
std::shared_ptr<BodySource> openFileSource(const std::filesystem::path& file);
std::shared_ptr<BodySource> textSource(std::string text);

struct BodyPlan {
  std::shared_ptr<BodySource> source;
  std::uint64_t offset = 0;  // where in the source the body starts
  std::uint64_t length = 0;
  std::optional<std::uint64_t> resetAfter;
  std::optional<std::uint64_t> stallAfter;
  std::chrono::seconds stallLimit{600};
  std::uint64_t rate = 0;
  bool noLength = false;
  ConnectionEnds connection;
};

void attachBody(httplib::Response& response, BodyPlan plan, const std::string& contentType);

// Body bytes handed to the connection for the request this thread is answering.
struct ExchangeRecord {
  std::uint64_t bodyBytes = 0;
  bool bodyAttached = false;
  bool dumped = false;  // the request's dump line is already written
};
ExchangeRecord& currentExchange();

}  // namespace kvr::update_server
