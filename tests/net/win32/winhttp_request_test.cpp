// The request layer over the system's HTTP service, against the host's local update servers
// (tests/net/win32/update_servers.sh, started by the CTest fixture net_servers).
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "local_servers.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "net/http/socket_errors.h"
#include "request_machine.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using std::chrono::seconds;

// SetUp reads two numbers from the folder's ports file, the plain port first and then the TLS
// port, and skips the test when the folder is empty or the read fails.
class WinHttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servers.folder = serversFolder();
    std::ifstream ports(servers.folder / "ports");
    if (servers.folder.empty() || !(ports >> servers.plainPort >> servers.tlsPort)) {
      GTEST_SKIP() << "the local update servers are not running (CTest fixture net_servers)";
    }
  }

  // Each call replaces the context with one built from the current settings, so a test changes
  // settings and then calls open again for the change to apply.
  HttpContext& open() {
    context = std::make_unique<HttpContext>(machine, settings);
    return *context;
  }

  Servers servers;
  test::RequestMachine machine{"de-DE"};
  HttpSettings settings;
  std::unique_ptr<HttpContext> context;
};

// A repeated header name keeps its last value; names are compared exactly, so their case matters.
std::map<std::string, std::string> headersOf(const nlohmann::json& dump) {
  std::map<std::string, std::string> headers;
  for (const auto& pair : dump.at("headers")) {
    headers[pair.at(0).get<std::string>()] = pair.at(1).get<std::string>();
  }
  return headers;
}

// Each case's target has its own query string, so that dumpsOf finds just that case's request
// among all the server has logged.
TEST_F(WinHttpRequestTest, WhatReachesTheServer) {
  HttpContext& context = open();
  const std::string host = "127.0.0.1:" + std::to_string(servers.plainPort);
  const struct {
    std::string method;
    std::string target;
    std::string accept;
    std::string referer;
    std::string contentType;
    std::string body;
    std::map<std::string, std::string> headers;
  } cases[] = {
      {"GET",
       "/a.txt?headers-default",
       "",
       "",
       "",
       "",
       {{"Accept", kDefaultAccept},
        {"Accept-Language", "de-DE"},
        {"Host", host},
        {"User-Agent", "Mozilla/4.0"}}},
      {"GET",
       "/a.txt?headers-accept",
       "application/json",
       "",
       "",
       "",
       {{"Accept", "application/json"},
        {"Accept-Language", "de-DE"},
        {"Host", host},
        {"User-Agent", "Mozilla/4.0"}}},
      {"POST",
       "/echo?headers-form",
       "",
       "",
       "",
       "a=1&b=x+y",
       {{"Accept", kDefaultAccept},
        {"Accept-Language", "de-DE"},
        {"Content-Length", "9"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Host", host},
        {"User-Agent", "Mozilla/4.0"}}},
      {"POST",
       "/echo?headers-referer",
       "",
       "http://ref.example/p",
       "application/json",
       "{\"k\":1}",
       {{"Accept", kDefaultAccept},
        {"Accept-Language", "de-DE"},
        {"Content-Length", "7"},
        {"Content-Type", "application/json"},
        {"Host", host},
        {"Referer", "http://ref.example/p"},
        {"User-Agent", "Mozilla/4.0"}}},
      {"POST",
       "/echo?headers-empty",
       "",
       "",
       "",
       "",
       {{"Accept", kDefaultAccept},
        {"Accept-Language", "de-DE"},
        {"Content-Length", "0"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Host", host},
        {"User-Agent", "Mozilla/4.0"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string reply;
    if (c.method == "GET") {
      // An empty accept must give kDefaultAccept, as the first case expects.
      ASSERT_TRUE(HttpGetStream(context, servers.url(c.target), reply, seconds(10), c.accept));
      EXPECT_EQ(reply, "hello");
    } else {
      // An empty content type must give the form type, and an empty body still sends
      // Content-Length 0, as the last case expects.
      ASSERT_TRUE(HttpPostStream(context, servers.url(c.target), c.body, reply, seconds(10),
                                 c.referer, c.contentType));
      EXPECT_EQ(reply, "ok");
    }
    const auto dumps = servers.dumpsOf(c.target, 1);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].at("method"), c.method);
    EXPECT_EQ(dumps[0].at("version"), "HTTP/1.0");
    EXPECT_EQ(headersOf(dumps[0]), c.headers);
    // A dump without a body field is taken as an empty body.
    EXPECT_EQ(dumps[0].value("body", ""), c.body);
  }
}

TEST_F(WinHttpRequestTest, RedirectsAreBounded) {
  // A chain within the bound is followed to its end.
  std::string stream;
  EXPECT_TRUE(HttpGetStream(open(), servers.url("/hop1"), stream, seconds(10)));
  EXPECT_EQ(stream, "hello");

  // A loop ends after the bound: the first request and five redirects.
  stream.clear();
  // Starting at zero means any nonzero result was set by the call.
  int socketError = 0;
  std::string message;
  HttpGetStatus(*context, servers.url("/loop"), stream, &socketError, &message, seconds(10));
  EXPECT_FALSE(message.empty());
  EXPECT_NE(socketError, 0);
  EXPECT_NE(socketError, kWsaTimedOut);
  // Six requests to /loop: the first and five redirects, after which the call gives up.
  EXPECT_EQ(servers.dumpsOf("/loop", 6).size(), 6u);

  // Without redirects the redirect is the reply.
  settings.maxRedirects = 0;
  stream.clear();
  EXPECT_EQ(HttpGetStatus(open(), servers.url("/hop2"), stream, nullptr, nullptr, seconds(10)),
            302);
}

TEST_F(WinHttpRequestTest, ReplyAboveTheLimitFails) {
  settings.maxReplyBytes = 1000;
  HttpContext& context = open();
  // The announced length and a body that ends with the connection.
  for (const char* path : {"/big.bin", "/unsized.bin"}) {
    SCOPED_TRACE(path);
    std::string stream;
    EXPECT_FALSE(HttpGetStream(context, servers.url(path), stream, seconds(10)));
    // On failure the stream may hold part of the body, never more than the limit.
    EXPECT_LE(stream.size(), 1000u);
    std::string message;
    // The second call is only there to read the failure message for the same reply.
    HttpGetStatus(context, servers.url(path), stream, nullptr, &message, seconds(10));
    EXPECT_EQ(message, "reply larger than 1000 bytes");
  }
  std::string stream;
  EXPECT_TRUE(HttpGetStream(context, servers.url("/a.txt"), stream, seconds(10)));

  // A bound as large as memory itself still lets the whole body in.
  settings.maxReplyBytes = std::numeric_limits<std::size_t>::max();
  for (const char* path : {"/big.bin", "/unsized.bin"}) {
    SCOPED_TRACE(path);
    stream.clear();
    EXPECT_TRUE(HttpGetStream(open(), servers.url(path), stream, seconds(10)));
    // Both paths serve 64 KiB of 'x'; only the second one gives no length in advance.
    EXPECT_EQ(stream, std::string(64 * 1024, 'x'));
  }
}

TEST_F(WinHttpRequestTest, FailuresAndTheirNumbers) {
  HttpContext& context = open();
  const struct {
    const char* name;
    std::string url;
    std::chrono::milliseconds timeout;
    int status;
    int socketError;
  } cases[] = {
      {"refused connection", "http://127.0.0.1:9/x", seconds(10), 0, kWsaConnRefused},
      // A reset after some data is the reply's, not the connection's.
      {"reset after data", servers.url("/reset.bin"), seconds(10), 200, 0},
      {"stall", servers.url("/stall.bin"), std::chrono::milliseconds(500), 200, kWsaTimedOut},
      {"error status", servers.url("/fail"), seconds(10), 503, 0},
      {"other scheme", "file:///C:/windows/win.ini", seconds(1), 0,
       static_cast<int>(ERROR_WINHTTP_UNRECOGNIZED_SCHEME)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stream;
    // Starting at -1 makes every case prove that the call sets socketError, to 0 included.
    int socketError = -1;
    std::string message;
    const int status = HttpGetStatus(context, c.url, stream, &socketError, &message, c.timeout);
    // Only the reset case may end with status 0; every other case must match its row exactly.
    if (c.url == servers.url("/reset.bin") && status == 0) {
      // The reset may overtake the reply's head in the receive buffer; then it is the
      // connection's after all.
      EXPECT_EQ(socketError, kWsaConnReset);
    } else {
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(socketError, c.socketError);
    }
    EXPECT_FALSE(message.empty());
    // A failing HttpGetStream must keep what the stream already held, so its first four bytes are
    // checked.
    std::string kept = "kept";
    EXPECT_FALSE(HttpGetStream(context, c.url, kept, c.timeout));
    EXPECT_EQ(kept.substr(0, 4), "kept");
  }
}

TEST_F(WinHttpRequestTest, CertificatesAreCheckedAgainstTheSystemStore) {
  // The test CA is in no store of the system: the exchange fails on the certificate, not on
  // time, and nothing of the reply reaches the caller.
  HttpContext& context = open();
  for (const std::string& url :
       {servers.tlsUrl("/a.txt"),
        "HTTPS://127.0.0.1:" + std::to_string(servers.tlsPort) + "/a.txt"}) {
    SCOPED_TRACE(url);
    std::string stream;
    int socketError = 0;
    std::string message;
    EXPECT_EQ(HttpGetStatus(context, url, stream, &socketError, &message, seconds(10)), 0);
    EXPECT_TRUE(isSecureFailure(socketError)) << socketError << " " << message;
    EXPECT_EQ(stream, "");
  }
  // The server saw no request.
  std::ifstream dumps(servers.folder / "tls.jsonl");
  std::string line;
  EXPECT_FALSE(std::getline(dumps, line));
}

}  // namespace
}  // namespace kvr
