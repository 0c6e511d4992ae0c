// Small helpers around the local update server for the request tests.
#pragma once

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/http/http_request.h"
#include "support/update_server.h"

namespace kvr::test {

// The request dumps once there are at least count of them (the server writes each just after
// its answer); gives up after half a minute.
inline auto waitForDumps(const UpdateServer& server, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto dumps = server.requestDumps();
  while (dumps.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    dumps = server.requestDumps();
  }
  return dumps;
}

// The headers of a dump as name -> value.
inline std::map<std::string, std::string> headersOf(const nlohmann::ordered_json& dump) {
  std::map<std::string, std::string> headers;
  for (const auto& pair : dump.at("headers")) {
    headers[pair.at(0).get<std::string>()] = pair.at(1).get<std::string>();
  }
  return headers;
}

// How many requests the server got before this call. The server logs each request just after
// its answer, so a client may be ahead of the log: a last marker request is sent and the log is
// read once it holds at least expected + 1 lines (a wrong count still shows as one).
inline std::size_t requestsSoFar(const UpdateServer& server, HttpContext& context,
                                 std::size_t expected) {
  std::string ignored;
  HttpGetStream(context, server.url("/kvr-test-marker"), ignored, std::chrono::seconds(10));
  return server.waitForRequests(expected + 1).size() - 1;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old, hadOld_ = true;
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (hadOld_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace kvr::test
