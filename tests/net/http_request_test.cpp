/*
 * Drives the HTTP request functions against a local update server started for each test, checking
 * both what the caller gets back and what the server recorded receiving. Each test sets the
 * NetFixture's config or settings first and then calls open() to get the HttpContext, so locale,
 * hosts map, CA bundles, proxy and reply limit are all in place before any request. The fault
 * string given to UpdateServer steers the server: a fixed reply, an error status, or a reset or
 * stall after some bytes. HttpGetStream, HttpPostStream and HttpGetText only report success or
 * failure, while HttpGetStatus also hands back the status code, a socket error number and a
 * message.
 */
#include "net/http/http_request.h"

#include <gtest/gtest.h>

#include "net/http/system_proxy.h"
#include "support/net_fixture.h"
#include "support/server_helpers.h"

namespace kvr {
namespace {

using test::NetFixture;
using test::UpdateServer;

class HttpRequestTest : public ::testing::Test {
 protected:
  // a.txt holds the five bytes "hello" that the successful GETs compare against, and the 64 KiB
  // big.bin is large enough for the reset, stall and size-limit tests to cut it off partway.
  HttpRequestTest() {
    test::writeFileBytes(root.path() / "a.txt", "hello");
    test::writeFileBytes(root.path() / "big.bin", std::string(64 * 1024, 'x'));
    net.config.userLocale = 0x0407;
    // This name is what every expected Accept-Language header below carries.
    net.config.userLocaleName = "de-DE";
  }

  test::TempDir root;
  NetFixture net;
};

TEST_F(HttpRequestTest, WhatReachesTheServer) {
  // Every path starting with /echo answers "ok", so the POSTs get a fixed reply while the server
  // still dumps what it received.
  UpdateServer server({.root = root.path(), .faults = "/echo* reply ok"});
  HttpContext& context = net.open();
  // A proxy from the environment would refuse every request: they must go direct.
  test::ScopedEnv httpProxy("http_proxy", test::kDeadUrl);
  test::ScopedEnv upperProxy("HTTP_PROXY", test::kDeadUrl);
  test::ScopedEnv allProxy("ALL_PROXY", test::kDeadUrl);

  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  // Each case gives the full header set the server must see. The map is compared whole, so an
  // extra header also fails. An empty accept turns into kDefaultAccept and an empty content type
  // into form-urlencoded, and an empty referer sends no Referer at all. Content-Length is 9 for
  // "a=1&b=x+y" and 7 for {"k":1}, and the empty POST still sends Content-Length 0.
  const struct {
    std::string method;
    std::string path;
    std::string accept;
    std::string referer;
    std::string contentType;
    std::string body;
    std::map<std::string, std::string> headers;
  } cases[] = {
      {"GET",
       "/a.txt",
       "",
       "",
       "",
       "",
       {{"Accept", kDefaultAccept},
        {"Accept-Language", "de-DE"},
        {"Host", host},
        {"User-Agent", "Mozilla/4.0"}}},
      {"GET",
       "/a.txt",
       "application/json",
       "",
       "",
       "",
       {{"Accept", "application/json"},
        {"Accept-Language", "de-DE"},
        {"Host", host},
        {"User-Agent", "Mozilla/4.0"}}},
      {"POST",
       "/echo1",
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
       "/echo2",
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
       "/echo3",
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
  // Requests go one at a time, and an ASSERT stops at the first failure, so the checks below can
  // pair dump i with case i.
  for (const auto& c : cases) {
    std::string reply;
    if (c.method == "GET") {
      ASSERT_TRUE(
          HttpGetStream(context, server.url(c.path), reply, std::chrono::seconds(10), c.accept));
      EXPECT_EQ(reply, "hello");
    } else {
      ASSERT_TRUE(HttpPostStream(context, server.url(c.path), c.body, reply,
                                 std::chrono::seconds(10), c.referer, c.contentType));
      EXPECT_EQ(reply, "ok");
    }
  }
  const auto dumps = test::waitForDumps(server, std::size(cases));
  ASSERT_EQ(dumps.size(), std::size(cases));
  // The index pairing assumes the server writes one dump per request in arrival order.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(dumps[i].at("method"), cases[i].method);
    EXPECT_EQ(dumps[i].at("target"), cases[i].path);
    EXPECT_EQ(dumps[i].at("version"), "HTTP/1.0");
    EXPECT_EQ(test::headersOf(dumps[i]), cases[i].headers);
    EXPECT_EQ(dumps[i].value("body", ""), cases[i].body);
  }
}

TEST_F(HttpRequestTest, ErrorStatusIsNoUsableReply) {
  UpdateServer server({.root = root.path(), .faults = "/fail status 503"});
  HttpContext& context = net.open();
  // The "kept" pre-fill shows that a failed GET, whether for a file not in root or a 503, leaves
  // the caller's buffer as it was.
  std::string stream = "kept";
  EXPECT_FALSE(HttpGetStream(context, server.url("/missing"), stream, std::chrono::seconds(10)));
  EXPECT_FALSE(HttpGetStream(context, server.url("/fail"), stream, std::chrono::seconds(10)));
  EXPECT_EQ(stream, "kept");  // no error page in the caller's data
  EXPECT_EQ(HttpGetText(context, server.url("/fail"), std::chrono::seconds(10)), "");
  std::string response;
  EXPECT_FALSE(HttpPostStream(context, server.url("/a.txt"), "x", response,
                              std::chrono::seconds(10)));  // 405
  EXPECT_EQ(response, "");

  // HttpGetStatus still tells what happened.
  std::string page;
  int socketError = -1;
  std::string message;
  // Unlike the stream calls, this returns the 503 and fills page with the error body. socketError
  // is 0 because the connection itself worked.
  EXPECT_EQ(HttpGetStatus(context, server.url("/fail"), page, &socketError, &message,
                          std::chrono::seconds(10)),
            503);
  EXPECT_NE(page.find("503"), std::string::npos);
  EXPECT_EQ(socketError, 0);
  EXPECT_EQ(message, "HTTP status 503");
}

TEST_F(HttpRequestTest, ResetAfterPartialData) {
  // The server drops the connection once 1000 bytes of the 65536-byte file have gone out.
  UpdateServer server({.root = root.path(), .faults = "/big.bin reset-after 1000"});
  HttpContext& context = net.open();
  std::string stream;
  EXPECT_FALSE(HttpGetStream(context, server.url("/big.bin"), stream, std::chrono::seconds(10)));
  EXPECT_LE(stream.size(), 1000u);  // as far as it got, and no further

  std::string received;
  int socketError = -1;
  std::string message;
  // Status 200 is reported because the headers arrived before the reset, and the message still
  // says the transfer broke.
  const int status = HttpGetStatus(context, server.url("/big.bin"), received, &socketError,
                                   &message, std::chrono::seconds(10));
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(message.empty());
  // A reset after some data is reported as socket error 0, a reset before any as 10054.
  EXPECT_EQ(socketError, received.empty() ? kWsaConnReset : 0) << received.size();
}

TEST_F(HttpRequestTest, StallEndsAtTheTimeOut) {
  // The server sends 100 bytes and then goes quiet. The 300 ms timeout must end the wait with a
  // failure rather than hang.
  UpdateServer server({.root = root.path(), .faults = "/big.bin stall-after 100"});
  HttpContext& context = net.open();
  std::string stream;
  EXPECT_FALSE(
      HttpGetStream(context, server.url("/big.bin"), stream, std::chrono::milliseconds(300)));
  int socketError = 0;
  std::string message;
  std::string received;
  HttpGetStatus(context, server.url("/big.bin"), received, &socketError, &message,
                std::chrono::milliseconds(300));
  // A stall is reported as a timeout, not as a reset or a refusal.
  EXPECT_EQ(socketError, kWsaTimedOut);
  EXPECT_FALSE(message.empty());
}

TEST_F(HttpRequestTest, ReplyAboveTheLimitFails) {
  // This is set before open() so the context is built with it. big.bin at 65536 bytes is over the
  // limit and a.txt at 5 bytes is under it.
  net.settings.maxReplyBytes = 1000;
  UpdateServer server({.root = root.path()});
  HttpContext& context = net.open();
  std::string stream;
  EXPECT_FALSE(HttpGetStream(context, server.url("/big.bin"), stream, std::chrono::seconds(10)));
  EXPECT_LE(stream.size(), 1000u);
  // The same context still serves a small reply after the oversized one failed.
  EXPECT_TRUE(HttpGetStream(context, server.url("/a.txt"), stream, std::chrono::seconds(10)));
}

TEST_F(HttpRequestTest, UnreachableHostIsRefused) {
  HttpContext& context = net.open();
  std::string stream;
  int socketError = 0;
  std::string message;
  // Nothing listens at kDeadUrl, so there is no HTTP status (0) and the refusal comes back as
  // kWsaConnRefused.
  EXPECT_EQ(HttpGetStatus(context, std::string(test::kDeadUrl) + "/x", stream, &socketError,
                          &message, std::chrono::seconds(10)),
            0);
  EXPECT_EQ(socketError, kWsaConnRefused);
  // A file: URL is not fetched, and nothing lands in the buffer.
  EXPECT_FALSE(HttpGetStream(context, "file:///etc/passwd", stream, std::chrono::seconds(1)));
  EXPECT_EQ(stream, "");
}

TEST_F(HttpRequestTest, TlsTrustAndHostsMap) {
  // The TLS server's certificate covers the one name listed in tlsHosts, which the hosts map
  // points at it.
  UpdateServer server({.root = root.path(), .tls = true, .tlsHosts = {"update.kelvra.com"}});
  const std::string port = std::to_string(server.port());
  const struct {
    const char* name;
    bool trustTestCa;
    bool asSystemBundle;
    std::string url;
    bool works;
  } cases[] = {
      {"trusted through the machine's bundle", true, false, server.url("/a.txt"), true},
      {"trusted as a system CA", true, true, server.url("/a.txt"), true},
      {"not trusted", false, false, server.url("/a.txt"), false},
      {"scheme in capitals", true, false, "HTTPS://127.0.0.1:" + port + "/a.txt", true},
      {"built-in name through the hosts map", true, false, "https://update.kelvra.com/a.txt", true},
      {"name the certificate lacks", true, false, "https://other.example/a.txt", false},
      {"plain HTTP to a TLS port", true, false, "http://127.0.0.1:" + port + "/a.txt", false},
  };
  // Each case builds its own fixture, so trust and hosts settings cannot carry over from one case
  // to the next. Both names map to the server, so "other.example" fails only because the
  // certificate does not name it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NetFixture fixture;
    fixture.config.hosts["update.kelvra.com"] = "127.0.0.1:" + port;
    fixture.config.hosts["other.example"] = "127.0.0.1:" + port;
    // extraCaBundle and systemCaBundle are two separate ways of trusting the test CA, and each
    // case sets at most one of them.
    if (c.trustTestCa && !c.asSystemBundle) fixture.config.extraCaBundle = server.caFile();
    if (c.asSystemBundle) fixture.settings.systemCaBundle = server.caFile();
    HttpContext& context = fixture.open();
    std::string stream;
    EXPECT_EQ(HttpGetStream(context, c.url, stream, std::chrono::seconds(10)), c.works);
    EXPECT_EQ(stream, c.works ? "hello" : "");
  }
  // The mapped request kept its own name in the Host header.
  const auto logged = server.waitForRequests(4);  // the four that worked
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const test::LoggedRequest& r) {
    return r.host == "update.kelvra.com";
  }));
}

TEST_F(HttpRequestTest, HostsMapEntryWithPort) {
  UpdateServer server({.root = root.path()});
  // The key carries port 80 while the URL gives no port, so the lookup must match on the scheme's
  // default port.
  net.config.hosts["update.kelvra.com:80"] = "127.0.0.1:" + std::to_string(server.port());
  HttpContext& context = net.open();
  std::string stream;
  EXPECT_TRUE(
      HttpGetStream(context, "http://update.kelvra.com/a.txt", stream, std::chrono::seconds(10)));
  EXPECT_EQ(stream, "hello");
  const auto logged = server.waitForRequests(1);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].host, "update.kelvra.com");
}

TEST_F(HttpRequestTest, SystemProxyFromTheMachine) {
  // open() is called again after each change so that net.machine reflects the new proxy config.
  net.config.proxy = {true, "Http=p1:8080;Https=p1:8443", ""};
  net.open();
  SystemProxy proxy;
  EXPECT_TRUE(GetSystemProxy(*net.machine, "Http", proxy));
  EXPECT_EQ(proxy.host, "p1");
  EXPECT_EQ(proxy.port, "8080");

  net.config.proxy = {false, "p1:3128", ""};
  net.open();
  // When the first member is false, lookup fails even with a list that would parse, and it resets
  // the reused proxy to host "" and port "0".
  EXPECT_FALSE(GetSystemProxy(*net.machine, "Http", proxy));
  EXPECT_EQ(proxy.host, "");
  EXPECT_EQ(proxy.port, "0");
}

}  // namespace
}  // namespace kvr
