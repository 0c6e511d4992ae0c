// The local update server, driven through its test helper with libcurl and raw sockets.
#include "support/update_server.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_bytes.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// code is libcurl's result for the transfer; status is the last HTTP status, 0 when no response
// came.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string headers;  // of the last response
  std::string body;

  // The value of header `name` of the last response, or nullopt.
  std::optional<std::string> header(const std::string& name) const {
    // Walks the header block line by line; a line matches only when its colon sits exactly at
    // name's length and the text before it equals name regardless of case, so "Accept-Ranges:
    // bytes" yields "bytes" for "accept-ranges", but "Accept-Ranges-X" does not match.
    std::size_t start = 0;
    while (start < headers.size()) {
      std::size_t end = headers.find("\r\n", start);
      if (end == std::string::npos) end = headers.size();
      const std::string line = headers.substr(start, end - start);
      // Skips the CRLF; after the blank last line start passes the end and the loop stops.
      start = end + 2;
      const std::size_t colon = line.find(':');
      if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0) {
        return line.substr(line.find_first_not_of(' ', colon + 1));
      }
    }
    return std::nullopt;
  }
};

// Each field turns into one curl setting in fetch; the defaults give a plain GET. range goes
// through CURLOPT_RANGE, where curl adds "bytes=", while rangeHeader reaches the server exactly as
// given, even when it is not a valid range.
struct Options {
  std::string range;
  std::string rangeHeader;  // sent as it is: "Range: " and this
  bool head = false;
  bool http10 = false;
  std::optional<std::string> post;
  fs::path caFile;
  std::string resolve;  // host:port:address
  bool follow = false;
  // 0 means read the whole body.
  std::size_t abortAfter = 0;  // stop once this many body bytes arrived
};

Reply fetch(const std::string& url, const Options& options = {}) {
  Reply reply;
  // A fresh easy handle per call, so no connection is reused between two fetches.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  // The write callback gets one user pointer, so the reply and the abort limit travel together.
  struct Sink {
    Reply* reply;
    std::size_t abortAfter;
  } sink{&reply, options.abortAfter};
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // An empty proxy string makes curl use no proxy at all, including any from the environment, so
  // requests go straight to the loopback server.
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 120L);  // a bound for a broken server only
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(
      curl.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t count, void* user) {
        auto* sink = static_cast<Sink*>(user);
        sink->reply->body.append(data, count);
        // Returning a count other than the one received makes curl stop with CURLE_WRITE_ERROR;
        // the chunk is appended first, so body can hold more than abortAfter bytes.
        if (sink->abortAfter > 0 && sink->reply->body.size() >= sink->abortAfter) return size_t{0};
        return count;
      });
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(
      curl.get(), CURLOPT_HEADERFUNCTION, +[](char* data, size_t, size_t count, void* user) {
        auto* reply = static_cast<Reply*>(user);
        const std::string line(data, count);
        // A status line starts a new response (after a redirect, for example), so only the last
        // response's headers are kept.
        if (line.rfind("HTTP/", 0) == 0) reply->headers.clear();
        reply->headers += line;
        return count;
      });
  if (!options.range.empty()) curl_easy_setopt(curl.get(), CURLOPT_RANGE, options.range.c_str());
  // curl keeps the pointer to this list during the transfer, so it is freed only when fetch
  // returns, after curl_easy_perform.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                      &curl_slist_free_all);
  if (!options.rangeHeader.empty()) {
    headers.reset(curl_slist_append(nullptr, ("Range: " + options.rangeHeader).c_str()));
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  }
  if (options.head) curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  if (options.http10) {
    curl_easy_setopt(curl.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  }
  if (options.post) {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, options.post->c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(options.post->size()));
  }
  if (!options.caFile.empty()) {
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, options.caFile.c_str());
  }
  // Freed by hand after curl_easy_perform, for the same reason as the header list.
  curl_slist* resolve = nullptr;
  if (!options.resolve.empty()) {
    resolve = curl_slist_append(nullptr, options.resolve.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_RESOLVE, resolve);
  }
  if (options.follow) curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  reply.code = curl_easy_perform(curl.get());
  // Read even when the transfer failed, so a reset after the headers still reports its status.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(resolve);
  return reply;
}

// A plain TCP connection for requests curl would tidy up (paths with "..").
class RawConnection {
 public:
  // connected_ records whether connect succeeded; send refuses to write otherwise.
  RawConnection(const std::string& address, int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    // With SO_RCVTIMEO, a recv that waits 60 s returns -1, which readUntil treats as the end.
    const timeval bound{60, 0};  // a bound for a broken server only
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
  }
  ~RawConnection() { close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool send(const std::string& text) {
    // True only when the whole text went out in one send call.
    return connected_ &&
           ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }

  // Reads until `size` bytes arrived in all, or the peer closed (then `closed` is set).
  const std::string& readUntil(std::size_t size) {
    char buffer[65536];
    // received_ grows across calls and size is a total since the connection opened, so a call
    // asking for fewer bytes than already held returns at once.
    while (received_.size() < size) {
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      // 0 means the peer closed; below 0 is an error or the receive timeout; both end the reading
      // and set closed_.
      if (got <= 0) {
        closed_ = true;
        break;
      }
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    return received_;
  }
  // npos can never be reached, so this reads until the peer closes or the timeout hits.
  const std::string& readAll() { return readUntil(std::string::npos); }

  // True when something (data or the end) arrives within `milliseconds`.
  bool somethingArrives(int milliseconds) {
    pollfd watch{fd_, POLLIN, 0};
    // Only looks: readable data or a hang-up makes poll return 1, and nothing is consumed.
    return poll(&watch, 1, milliseconds) > 0;
  }

  bool closed() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  std::string received_;
};

std::string bodyOf(const std::string& response) {
  // Everything after the first blank line; holds a single response's body only when just one
  // response was received. Empty when the header never ended.
  const std::size_t end = response.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : response.substr(end + 4);
}

class UpdateServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 100000-byte patterned file under files/ plus a small CRLF text; each test starts its own
    // server on root_.
    content_ = patternBytes(100000);
    writeFileBytes(root_ / "files/setup.bin", content_);
    writeFileBytes(root_ / "info.upt", "[Info]\r\nVersion=4.0\r\n");
  }

  TempDir root_;
  std::string content_;
};

TEST_F(UpdateServerTest, AnswersRangesWithExactBytes) {
  UpdateServer server({.root = root_.path()});
  struct Case {
    std::string range;
    long status;
    std::size_t first;
    std::size_t count;
  };
  // Worked cases: "99990-" gives bytes 99990..99999; "-5" the last five; a suffix of 200000 is
  // longer than the file, so all of it, still as 206; "99999-200000" is cut at the end to one
  // byte.
  const Case cases[] = {
      {"", 200, 0, 100000},  {"10-19", 206, 10, 10},      {"99990-", 206, 99990, 10},
      {"-5", 206, 99995, 5}, {"-200000", 206, 0, 100000}, {"99999-200000", 206, 99999, 1},
      {"0-0", 206, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("range " + c.range);
    const Reply reply = fetch(server.url("/files/setup.bin"), {.range = c.range});
    ASSERT_EQ(reply.code, CURLE_OK);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, content_.substr(c.first, c.count));
    EXPECT_EQ(reply.header("Accept-Ranges"), "bytes");
    if (c.status == 206) {
      // The end is first + count - 1, so "10-19" gives "bytes 10-19/100000".
      EXPECT_EQ(reply.header("Content-Range"), "bytes " + std::to_string(c.first) + "-" +
                                                   std::to_string(c.first + c.count - 1) +
                                                   "/100000");
    }
  }
  for (const std::string range : {"100000-", "200000-300000"}) {
    const Reply reply = fetch(server.url("/files/setup.bin"), {.range = range});
    EXPECT_EQ(reply.status, 416) << range;
    EXPECT_EQ(reply.header("Content-Range"), "bytes */100000") << range;
  }
}

// A Range header that is no single byte range is ignored: the whole file, as HTTP asks. Only
// a valid range past the end is refused.
TEST_F(UpdateServerTest, IgnoresRangeHeadersItCannotParse) {
  UpdateServer server({.root = root_.path()});
  struct Case {
    std::string header;
    long status;
  };
  // Only one well-formed single byte range counts; a wrong unit, letters, a reversed pair, numbers
  // too big for 64 bits, spaces, a sign or two ranges make the header ignored. The unit name is
  // matched regardless of case, and "-0", a zero-byte suffix, is refused.
  const Case cases[] = {
      {"items=0-1", 200},
      {"bytes=abc", 200},
      {"bytes=5-1", 200},
      {"bytes=99999999999999999999999-", 200},
      {"bytes=0-99999999999999999999999", 200},
      {"bytes=0 - 1", 200},
      {"bytes= 0-1", 200},
      {"bytes=-", 200},
      {"bytes=+1-2", 200},
      {"bytes=0-1,5-6", 200},
      {"bytes=0-1", 206},
      {"BYTES=0-1", 206},
      {"bytes=100000-", 416},
      {"bytes=-0", 416},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Range: " + c.header);
    // Each header is tried with GET and HEAD: same status and headers, and HEAD has no body.
    for (const bool head : {false, true}) {
      const Reply reply =
          fetch(server.url("/files/setup.bin"), {.rangeHeader = c.header, .head = head});
      ASSERT_EQ(reply.code, CURLE_OK);
      EXPECT_EQ(reply.status, c.status);
      if (c.status == 200) {
        EXPECT_TRUE(reply.body == (head ? "" : content_)) << reply.body.size() << " bytes";
        EXPECT_EQ(reply.header("Content-Length"), "100000");
        EXPECT_FALSE(reply.header("Content-Range"));
      } else if (c.status == 206) {
        EXPECT_EQ(reply.body, head ? "" : content_.substr(0, 2));
        EXPECT_EQ(reply.header("Content-Range"), "bytes 0-1/100000");
      } else {
        EXPECT_EQ(reply.header("Content-Range"), "bytes */100000");
      }
    }
  }
  // Each answer is logged once, with the header as it came.
  const std::vector<LoggedRequest> lines = server.waitForRequests(2 * std::size(cases));
  ASSERT_EQ(lines.size(), 2 * std::size(cases));
  EXPECT_EQ(lines[0].range, "items=0-1");
  EXPECT_EQ(lines[0].status, 200);
  EXPECT_EQ(lines[0].bytes, 100000u);
  EXPECT_EQ(server.requestDumps().size(), lines.size());
}

TEST_F(UpdateServerTest, ServesFilesBeyondFourGibibytesByOffset) {
  // A sparse file: only the marked bytes take room.
  const fs::path big = root_ / "big.bin";
  // 5 GiB, with a marker just past 2^32, so offsets that do not fit in 32 bits are read.
  const std::uint64_t size = 5ULL << 30;
  const std::uint64_t marker = (1ULL << 32) + 12345;
  {
    writeFileBytes(big, "");
    fs::resize_file(big, size);
    std::FILE* file = std::fopen(big.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // fseeko takes an off_t, which reaches past the 2 GiB that long may be limited to.
    ASSERT_EQ(fseeko(file, static_cast<off_t>(marker), SEEK_SET), 0);
    std::fputs("MARK", file);
    ASSERT_EQ(fseeko(file, static_cast<off_t>(size - 3), SEEK_SET), 0);
    std::fputs("END", file);
    std::fclose(file);
  }
  UpdateServer server({.root = root_.path()});

  const Reply head = fetch(server.url("/big.bin"), {.head = true});
  EXPECT_EQ(head.header("Content-Length"), std::to_string(size));
  // marker - 1 to marker + 4 is six bytes: one zero byte of the hole, MARK, and one more zero
  // byte.
  const Reply middle = fetch(server.url("/big.bin"), {.range = std::to_string(marker - 1) + "-" +
                                                               std::to_string(marker + 4)});
  EXPECT_EQ(middle.status, 206);
  EXPECT_EQ(middle.body, std::string("\0MARK\0", 6));
  // A suffix of three bytes lands at size - 3 .. size - 1, i.e. the END written last.
  const Reply tail = fetch(server.url("/big.bin"), {.range = "-3"});
  EXPECT_EQ(tail.body, "END");
  EXPECT_EQ(tail.header("Content-Range"), "bytes " + std::to_string(size - 3) + "-" +
                                              std::to_string(size - 1) + "/" +
                                              std::to_string(size));
}

TEST_F(UpdateServerTest, HeadGivesLengthWithoutBody) {
  UpdateServer server({.root = root_.path()});
  const Reply reply = fetch(server.url("/files/setup.bin"), {.head = true});
  EXPECT_EQ(reply.code, CURLE_OK);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Length"), "100000");
  EXPECT_TRUE(reply.body.empty());
  EXPECT_EQ(fetch(server.url("/missing.bin"), {.head = true}).status, 404);
}

TEST_F(UpdateServerTest, AFolderIsAnsweredByItsIndexDocument) {
  writeFileBytes(root_ / "index.json", R"({"country":"DE"})");
  writeFileBytes(root_ / "json/index.json", R"({"countryCode":"DE"})");
  UpdateServer server({.root = root_.path()});
  // A path ending in a slash is answered with index.json from that folder; a folder with none is
  // 404.
  EXPECT_EQ(fetch(server.url("/")).body, R"({"country":"DE"})");
  EXPECT_EQ(fetch(server.url("/json/")).body, R"({"countryCode":"DE"})");
  EXPECT_EQ(fetch(server.url("/files/")).status, 404);
}

TEST_F(UpdateServerTest, RefusesPathsOutOfTheRoot) {
  TempDir outside;
  writeFileBytes(outside / "secret.txt", "secret");
  fs::create_directory_symlink(outside.path(), root_ / "link");
  fs::create_symlink(outside / "secret.txt", root_ / "secret-link.txt");
  // The server is rooted at served, so beside.txt lies one level above its root.
  const fs::path served = root_ / "served";
  fs::create_directory(served);
  writeFileBytes(root_ / "beside.txt", "beside");
  UpdateServer server({.root = served});

  for (const std::string target : {"/../beside.txt", "/%2e%2e/beside.txt", "/a/../../beside.txt",
                                   "/..%2fbeside.txt", "/%2E%2E%5Cbeside.txt"}) {
    // A raw socket, since curl would remove the .. before sending; each target escapes by plain
    // dots, encoded dots, an encoded slash or backslash, or upper-case escapes.
    RawConnection connection("127.0.0.1", server.port());
    ASSERT_TRUE(
        connection.send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const std::string response = connection.readAll();
    EXPECT_EQ(response.rfind("HTTP/1.1 403", 0), 0u) << target << ": " << response;
    // The refusal must not leak the file's text anywhere in the reply.
    EXPECT_EQ(response.find("beside"), std::string::npos) << target;
  }
  UpdateServer linked({.root = root_.path()});
  // Rooted at root_ itself: a folder symlink and a file symlink that lead outside are refused,
  // while an ordinary file there is served.
  EXPECT_EQ(fetch(linked.url("/link/secret.txt")).status, 403);
  EXPECT_EQ(fetch(linked.url("/secret-link.txt")).status, 403);
  EXPECT_EQ(fetch(linked.url("/beside.txt")).body, "beside");
}

TEST_F(UpdateServerTest, AnswersHttp10AndClosesTheConnection) {
  UpdateServer server({.root = root_.path()});
  RawConnection connection("127.0.0.1", server.port());
  // HTTP/1.0 without a Host header; readAll ends only because the server closes after the one
  // reply.
  ASSERT_TRUE(connection.send("GET /info.upt HTTP/1.0\r\nUser-Agent: Mozilla/4.0\r\n\r\n"));
  const std::string response = connection.readAll();
  EXPECT_TRUE(connection.closed());
  EXPECT_NE(response.find(" 200 OK\r\n"), std::string::npos);
  EXPECT_NE(response.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(bodyOf(response), "[Info]\r\nVersion=4.0\r\n");
  EXPECT_EQ(fetch(server.url("/info.upt"), {.http10 = true}).body, "[Info]\r\nVersion=4.0\r\n");
}

TEST_F(UpdateServerTest, WritesOneLogLinePerRequest) {
  UpdateServer server({.root = root_.path()});
  // Each line is written just after its answer: wait for it before the next request so
  // that the order is known.
  fetch(server.url("/files/setup.bin?v=1&x=2"), {.range = "0-9"});
  // Waiting for each log line before the next request keeps the log in request order.
  server.waitForRequests(1);
  fetch(server.url("/info.upt"), {.head = true});
  server.waitForRequests(2);
  fetch(server.url("/missing"), {.http10 = true});
  server.waitForRequests(3);
  fetch(server.url("/info.upt"), {.post = std::string("a=1")});

  const std::vector<LoggedRequest> lines = server.waitForRequests(4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].method, "GET");
  EXPECT_EQ(lines[0].target, "/files/setup.bin?v=1&x=2");
  EXPECT_EQ(lines[0].range, "bytes=0-9");
  EXPECT_EQ(lines[0].status, 206);
  EXPECT_EQ(lines[0].bytes, 10u);
  EXPECT_EQ(lines[0].version, "HTTP/1.1");
  EXPECT_EQ(lines[0].host, "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(lines[1].method, "HEAD");
  // A request without a Range header is logged with "-".
  EXPECT_EQ(lines[1].range, "-");
  EXPECT_EQ(lines[1].bytes, 0u);
  EXPECT_EQ(lines[2].status, 404);
  EXPECT_EQ(lines[2].version, "HTTP/1.0");
  EXPECT_EQ(lines[3].method, "POST");
  // POST on a static file is refused with 405, yet the request dump still keeps its body.
  EXPECT_EQ(lines[3].status, 405);

  const std::vector<nlohmann::ordered_json> dumps = server.requestDumps();
  ASSERT_EQ(dumps.size(), 4u);
  EXPECT_EQ(dumps[3]["body"], "a=1");
}

TEST_F(UpdateServerTest, ResetAfterSendsThatManyBytesThenFails) {
  UpdateServer server({.root = root_.path(), .extraArgs = {"--reset-after", "1000"}});
  // --reset-after 1000 cuts the connection after 1000 body bytes; curl reports an error but keeps
  // the bytes that arrived, and the log counts the same 1000.
  const Reply reply = fetch(server.url("/files/setup.bin"));
  EXPECT_NE(reply.code, CURLE_OK);
  EXPECT_EQ(reply.body, content_.substr(0, 1000));
  const std::vector<LoggedRequest> lines = server.waitForRequests(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].bytes, 1000u);

  // The count is of body bytes: a range is cut the same way.
  const Reply part = fetch(server.url("/files/setup.bin"), {.range = "5000-"});
  EXPECT_NE(part.code, CURLE_OK);
  EXPECT_EQ(part.body, content_.substr(5000, 1000));
}

TEST_F(UpdateServerTest, StallAfterSendsThatManyBytesThenKeepsSilent) {
  UpdateServer server({.root = root_.path(), .faults = "/files/* stall-after 300\n"});
  RawConnection connection("127.0.0.1", server.port());
  ASSERT_TRUE(connection.send("GET /files/setup.bin HTTP/1.1\r\nHost: x\r\n\r\n"));
  std::string response = connection.readUntil(1);
  // The first 200 bytes received must contain the end of the header, or the ASSERT stops the test;
  // the next read then takes exactly 300 body bytes.
  const std::size_t headerEnd = connection.readUntil(200).find("\r\n\r\n");
  ASSERT_NE(headerEnd, std::string::npos);
  response = connection.readUntil(headerEnd + 4 + 300);
  EXPECT_EQ(bodyOf(response), content_.substr(0, 300));
  // Neither more data nor the end of the connection follows while we wait.
  EXPECT_FALSE(connection.somethingArrives(300));
  EXPECT_FALSE(connection.closed());
}

TEST_F(UpdateServerTest, StalledConnectionEndsAtTheLimit) {
  // With the stall limit at 0 seconds the stalled connection is ended instead of held open, so
  // curl fails after the 300 bytes.
  UpdateServer server(
      {.root = root_.path(), .extraArgs = {"--stall-after", "300"}, .stallLimitSeconds = 0});
  const Reply reply = fetch(server.url("/files/setup.bin"));
  EXPECT_NE(reply.code, CURLE_OK);
  EXPECT_EQ(reply.body, content_.substr(0, 300));
}

TEST_F(UpdateServerTest, StatusFaultAnswersWithASmallPage) {
  // The forced status applies even where the file exists; 404 and 416 get the same small HTML page
  // as server errors.
  for (const int status : {500, 503, 404, 416}) {
    UpdateServer server({.root = root_.path(), .extraArgs = {"--status", std::to_string(status)}});
    const Reply reply = fetch(server.url("/files/setup.bin"));
    EXPECT_EQ(reply.status, status);
    EXPECT_NE(reply.body.find("<html>"), std::string::npos);
    EXPECT_EQ(reply.header("Content-Type"), "text/html");
  }
}

TEST_F(UpdateServerTest, IgnoreRangesAnswersTheWholeFile) {
  // "*.bin" matches /files/setup.bin; the range is dropped and no header suggests ranges work.
  UpdateServer server({.root = root_.path(), .faults = "*.bin ignore-ranges\n"});
  const Reply reply = fetch(server.url("/files/setup.bin"), {.range = "10-19"});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, content_);
  EXPECT_FALSE(reply.header("Accept-Ranges"));
  EXPECT_FALSE(reply.header("Content-Range"));
  // Other paths keep their ranges.
  EXPECT_EQ(fetch(server.url("/info.upt"), {.range = "0-5"}).status, 206);
}

TEST_F(UpdateServerTest, RedirectSendsTheClientOn) {
  // Requests under /old/ get 302 with the rule's path as Location.
  UpdateServer server({.root = root_.path(), .faults = "/old/* redirect /files/setup.bin\n"});
  const Reply reply = fetch(server.url("/old/setup.bin"));
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(reply.header("Location"), "/files/setup.bin");
  // curl follows the redirect with the same range, and the target answers it with 206.
  const Reply followed = fetch(server.url("/old/setup.bin"), {.range = "0-3", .follow = true});
  EXPECT_EQ(followed.status, 206);
  EXPECT_EQ(followed.body, content_.substr(0, 4));
}

TEST_F(UpdateServerTest, FailTimesCountsRequestsPerPath) {
  writeFileBytes(root_ / "files/other.bin", "other");
  // fail-times counts each path's requests separately: setup.bin fails on its first two, not
  // counting the other.bin request in between; other.bin fails on its own first two and serves its
  // body on the third.
  UpdateServer server({.root = root_.path(), .faults = "/files/* fail-times 2 status 500\n"});
  const std::string setup = server.url("/files/setup.bin");
  EXPECT_EQ(fetch(setup).status, 500);
  EXPECT_EQ(fetch(server.url("/files/other.bin")).status, 500);
  EXPECT_EQ(fetch(setup).status, 500);
  EXPECT_EQ(fetch(setup).status, 200);
  EXPECT_EQ(fetch(setup).status, 200);
  EXPECT_EQ(fetch(server.url("/files/other.bin")).status, 500);
  EXPECT_EQ(fetch(server.url("/files/other.bin")).body, "other");
}

TEST_F(UpdateServerTest, FromRequestStartsTheFaultsAtTheNthRequestOfAPath) {
  // from-request 2 with fail-times 2 fails requests 2 and 3 and lets 1 and 4 pass; a rule without
  // fail-times fails every request from the 3rd on.
  UpdateServer server({.root = root_.path(),
                       .faults = "/files/* from-request 2 fail-times 2 status 503\n"
                                 "/info.upt from-request 3 status 500\n"});
  const std::string setup = server.url("/files/setup.bin");
  EXPECT_EQ(fetch(setup).status, 200);
  EXPECT_EQ(fetch(setup).status, 503);
  EXPECT_EQ(fetch(setup).status, 503);
  EXPECT_EQ(fetch(setup).status, 200);
  const std::string info = server.url("/info.upt");
  for (const long status : {200, 200, 500, 500}) EXPECT_EQ(fetch(info).status, status);
}

// A file that changes on the server between two requests of a download: the second request
// gets other bytes under the same name, with other validators (and another length when the
// replacement has one).
TEST_F(UpdateServerTest, ServeFileAnswersWithAnotherFileUnderTheRequestedName) {
  std::string changed = content_;
  // Every byte inverted: same length, different at every position.
  for (char& c : changed) c = static_cast<char>(~c);
  writeFileBytes(root_ / "files/changed.bin", changed);
  writeFileBytes(root_ / "files/longer.bin", content_ + "tail");
  // setup.bin switches to changed.bin from its 2nd request, /longer always gets the 100004-byte
  // file, and /gone points at a file that does not exist.
  UpdateServer server({.root = root_.path(),
                       .faults = "/files/setup.bin from-request 2 serve-file /files/changed.bin\n"
                                 "/longer serve-file /files/longer.bin\n"
                                 "/gone serve-file /files/missing.bin\n"});
  const Reply first = fetch(server.url("/files/setup.bin"));
  EXPECT_EQ(first.body, content_);
  // The resume gets the replacement's bytes under the same length, told apart only by its ETag.
  const Reply resumed = fetch(server.url("/files/setup.bin"), {.range = "50000-"});
  EXPECT_EQ(resumed.status, 206);
  EXPECT_EQ(resumed.body, changed.substr(50000));
  EXPECT_EQ(resumed.header("Content-Range"), "bytes 50000-99999/100000");
  ASSERT_TRUE(first.header("ETag") && resumed.header("ETag"));
  EXPECT_NE(first.header("ETag"), resumed.header("ETag"));
  EXPECT_TRUE(first.header("Last-Modified"));

  // 99998- on the 100004-byte replacement is 6 bytes: 99998..100003.
  const Reply longer = fetch(server.url("/longer"), {.range = "99998-"});
  EXPECT_EQ(longer.body, content_.substr(99998) + "tail");
  EXPECT_EQ(longer.header("Content-Range"), "bytes 99998-100003/100004");
  EXPECT_EQ(fetch(server.url("/gone")).status, 404);
}

TEST_F(UpdateServerTest, UpgradeFaultRefusesOnlyHttp10) {
  UpdateServer server({.root = root_.path(), .extraArgs = {"--upgrade-http10"}});
  // --upgrade-http10 answers 1.0 requests with 426 naming HTTP/1.1; 1.1 requests are served as
  // usual.
  const Reply old = fetch(server.url("/info.upt"), {.http10 = true});
  EXPECT_EQ(old.status, 426);
  EXPECT_EQ(old.header("Upgrade"), "HTTP/1.1");
  EXPECT_EQ(fetch(server.url("/info.upt")).status, 200);
}

TEST_F(UpdateServerTest, ReplyAndNoLengthFaults) {
  UpdateServer server(
      {.root = root_.path(), .faults = "/api/* reply {\"ok\": true}\n/files/* no-length\n"});
  // The reply rule sends its text as the body whatever the query string.
  const Reply reply = fetch(server.url("/api/x?y=1"));
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"ok\": true}");

  // no-length drops Content-Length and closes the connection to end the body; curl still reads the
  // whole file without error.
  const Reply whole = fetch(server.url("/files/setup.bin"));
  EXPECT_EQ(whole.code, CURLE_OK);
  EXPECT_EQ(whole.body, content_);
  EXPECT_FALSE(whole.header("Content-Length"));
  EXPECT_EQ(whole.header("Connection"), "close");
}

TEST_F(UpdateServerTest, RateLimitHoldsBackTheBody) {
  writeFileBytes(root_ / "large.bin", patternBytes(4 << 20));
  // 4 MiB at 2000 bytes per second.
  UpdateServer server({.root = root_.path(), .extraArgs = {"--rate", "2000"}});
  // Take the first bytes and leave: a server without the limit would have pushed megabytes
  // into the connection by then.
  const Reply reply = fetch(server.url("/large.bin"), {.abortAfter = 1});
  // The write callback's early return is what gives CURLE_WRITE_ERROR here.
  EXPECT_EQ(reply.code, CURLE_WRITE_ERROR);
  const std::vector<LoggedRequest> lines = server.waitForRequests(1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GT(lines[0].bytes, 0u);
  EXPECT_LT(lines[0].bytes, 256u * 1024);
}

// The limit holds per connection: small ranges asked one after another on one kept-alive
// connection share it, so each does not bring a fresh first burst. The server cannot be faster
// than the limit allows, whatever the load of the machine.
TEST_F(UpdateServerTest, RateLimitHoldsPerConnectionAcrossItsReplies) {
  // Ten 10000-byte ranges at 100000 bytes per second on one connection: 100000 bytes, about one
  // second.
  const std::string large = patternBytes(1 << 20);
  writeFileBytes(root_ / "large.bin", large);
  constexpr int kRate = 100000;
  constexpr int kRequests = 10;
  constexpr std::size_t kRangeBytes = 10000;
  UpdateServer server({.root = root_.path(), .extraArgs = {"--rate", std::to_string(kRate)}});
  RawConnection connection("127.0.0.1", server.port());
  const auto started = std::chrono::steady_clock::now();
  std::size_t at = 0;  // where the next reply starts in what was received
  for (int i = 0; i < kRequests; ++i) {
    ASSERT_TRUE(connection.send("GET /large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" +
                                std::to_string(i * kRangeBytes) + "-" +
                                std::to_string((i + 1) * kRangeBytes - 1) + "\r\n\r\n"));
    std::size_t headEnd = std::string::npos;
    // Asks for one byte more each time until the end of this reply's header shows up; searching
    // from at skips the header ends of earlier replies.
    for (std::size_t want = at + 1;;) {
      const std::string& got = connection.readUntil(want);
      ASSERT_FALSE(connection.closed()) << "reply " << i;
      if ((headEnd = got.find("\r\n\r\n", at)) != std::string::npos) break;
      want = got.size() + 1;
    }
    // Then exactly this reply's body, after which at moves to where the next reply will start.
    const std::string& all = connection.readUntil(headEnd + 4 + kRangeBytes);
    ASSERT_FALSE(connection.closed()) << "reply " << i;
    EXPECT_EQ(all.substr(headEnd + 4, kRangeBytes), large.substr(i * kRangeBytes, kRangeBytes));
    at = headEnd + 4 + kRangeBytes;
  }
  // All of it came at the limit's pace (less what an idle moment between replies saves up).
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Worked bound: (10 * 10000 - 100000 / 10) / 100000 = 0.9 s, times 0.8 gives at least 0.72 s;
  // the kRate / 10 term allows a tenth of a second of allowance saved up between replies.
  EXPECT_GE(seconds, 0.8 * (kRequests * kRangeBytes - kRate / 10) / kRate);
}

TEST_F(UpdateServerTest, FaultsFileChangesApplyToTheNextRequest) {
  UpdateServer server({.root = root_.path()});
  EXPECT_EQ(fetch(server.url("/info.upt")).status, 200);
  // setFaults rewrites the rules, and the very next request uses them; a file with only a #
  // comment line has no rules.
  server.setFaults("/info.upt status 503\n");
  EXPECT_EQ(fetch(server.url("/info.upt")).status, 503);
  server.setFaults("# nothing\n");
  EXPECT_EQ(fetch(server.url("/info.upt")).status, 200);
  // A broken edit keeps the rules in force.
  server.setFaults("/info.upt status 502\n");
  EXPECT_EQ(fetch(server.url("/info.upt")).status, 502);
  // The unknown action makes this edit fail, so the 502 rule stays in force.
  server.setFaults("/info.upt explode\n");
  EXPECT_EQ(fetch(server.url("/info.upt")).status, 502);
}

TEST_F(UpdateServerTest, FirstMatchingRuleWinsOverTheFlags) {
  // Rules are tried in order: /info.upt matches the 404 line before the /info.* line, and a path
  // no rule matches falls back to the --status flag.
  UpdateServer server({.root = root_.path(),
                       .faults = "/info.upt status 404\n/info.* status 500\n",
                       .extraArgs = {"--status", "503"}});
  EXPECT_EQ(fetch(server.url("/info.upt")).status, 404);
  EXPECT_EQ(fetch(server.url("/files/setup.bin")).status, 503);
}

TEST_F(UpdateServerTest, RefusesToStartOnBadInput) {
  EXPECT_THROW(UpdateServer({.root = root_.path(), .bind = "192.0.2.1"}), std::runtime_error);
  EXPECT_THROW(UpdateServer({.root = root_ / "missing"}), std::runtime_error);
  EXPECT_THROW(UpdateServer({.root = root_.path(), .faults = "/x reset-after many\n"}),
               std::runtime_error);
  EXPECT_THROW(UpdateServer({.root = root_.path(), .extraArgs = {"--status", "99"}}),
               std::runtime_error);
  for (const char* rule : {"/x from-request 0 status 500\n", "/x serve-file other.bin\n"}) {
    EXPECT_THROW(UpdateServer({.root = root_.path(), .faults = rule}), std::runtime_error) << rule;
  }
}

TEST_F(UpdateServerTest, SecondLoopbackAddressActsAsAnotherHost) {
  UpdateServer first({.root = root_.path()});
  UpdateServer second({.root = root_.path(), .bind = "127.0.0.2", .faults = "* status 500\n"});
  EXPECT_EQ(second.baseUrl(), "http://127.0.0.2:" + std::to_string(second.port()));
  EXPECT_EQ(fetch(first.url("/info.upt")).status, 200);
  EXPECT_EQ(fetch(second.url("/info.upt")).status, 500);
}

TEST_F(UpdateServerTest, TlsWorksWhenTheTestCaIsTrusted) {
  UpdateServer server({.root = root_.path(), .tls = true, .tlsHosts = {"update.kelvra.test"}});
  EXPECT_EQ(server.baseUrl().rfind("https://127.0.0.1:", 0), 0u);

  const Reply trusted =
      fetch(server.url("/files/setup.bin"), {.range = "0-99", .caFile = server.caFile()});
  ASSERT_EQ(trusted.code, CURLE_OK);
  EXPECT_EQ(trusted.body, content_.substr(0, 100));

  const std::string port = std::to_string(server.port());
  const Reply named =
      fetch("https://update.kelvra.test:" + port + "/info.upt",
            {.caFile = server.caFile(), .resolve = "update.kelvra.test:" + port + ":127.0.0.1"});
  EXPECT_EQ(named.code, CURLE_OK);
  EXPECT_EQ(named.body, "[Info]\r\nVersion=4.0\r\n");

  TempDir otherCa;
  const TestCa stranger = makeTestCa(otherCa.path());
  // A certificate from another test CA does not make the server's certificate trusted.
  const Reply untrusted = fetch(server.url("/info.upt"), {.caFile = stranger.caCertificate});
  EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(UpdateServerTest, ResetWorksOverTls) {
  UpdateServer server({.root = root_.path(), .tls = true, .extraArgs = {"--reset-after", "2000"}});
  const Reply reply = fetch(server.url("/files/setup.bin"), {.caFile = server.caFile()});
  EXPECT_NE(reply.code, CURLE_OK);
  // The reset still cuts after exactly 2000 body bytes when they go through TLS.
  EXPECT_EQ(reply.body, content_.substr(0, 2000));
}

// The statistics client's encoding: AES-256-ECB with PKCS#7, Base64, then form encoding with
// lower-case escapes.
std::string encodeRecord(const std::string& json) {
  unsigned char key[64];
  const std::string keyText = "TmV2ZXJVc2VUaGlzS2V5SW5Qcm9kdWN0aW9uUGxlYXM=";
  // The Base64 text is decoded into key; AES-256 uses the first 32 bytes of it.
  EVP_DecodeBlock(key, reinterpret_cast<const unsigned char*>(keyText.data()),
                  static_cast<int>(keyText.size()));
  // PKCS#7 adds 1 to 16 bytes, so json.size() + 16 always fits; 32 bytes of JSON become 48.
  std::string cipher(json.size() + 16, '\0');
  int written = 0;
  int tail = 0;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  // ECB takes no IV, hence nullptr.
  EVP_EncryptInit_ex(context, EVP_aes_256_ecb(), nullptr, key, nullptr);
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(cipher.data()), &written,
                    reinterpret_cast<const unsigned char*>(json.data()),
                    static_cast<int>(json.size()));
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(cipher.data()) + written, &tail);
  EVP_CIPHER_CTX_free(context);
  cipher.resize(static_cast<std::size_t>(written + tail));

  // EVP_EncodeBlock writes 4 characters per 3 bytes, rounded up, plus a NUL, which this size
  // covers; the resize keeps only the returned length, so 48 bytes give 64 characters and no NUL.
  std::string base64(cipher.size() / 3 * 4 + 8, '\0');
  base64.resize(static_cast<std::size_t>(EVP_EncodeBlock(
      reinterpret_cast<unsigned char*>(base64.data()),
      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()))));
  std::string body = "data=";
  for (const char c : base64) {
    // Letters and digits pass; '+', '/' and '=' become the lower-case escapes %2b, %2f and %3d.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      body += c;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02x", static_cast<unsigned char>(c));
      body += escape;
    }
  }
  return body;
}

TEST_F(UpdateServerTest, StatisticsRecordsRoundTrip) {
  UpdateServer server({.root = root_.path()});
  const std::string base = server.url("/stat/index.php");
  // The record must carry the token from get-token as its timestamp to be accepted.
  const Reply token = fetch(base + "?action=get-token");
  ASSERT_EQ(token.status, 200);
  ASSERT_FALSE(token.body.empty());

  const std::string json = "{\"timestamp\":\"" + token.body +
                           "\",\"a\":\"1\",\"lang\":\"\\u00e9\",\"\":\"y\",\"q\":\"x\\\"z\"}";
  const Reply accepted = fetch(base + "?action=insert", {.post = encodeRecord(json)});
  EXPECT_EQ(accepted.body, "true");
  const Reply stranger =
      fetch(base + "?action=insert", {.post = encodeRecord(R"({"timestamp":"other","a":"2"})")});
  // A record with any other timestamp gets false6; data that does not decode gets false2.
  EXPECT_EQ(stranger.body, "false6");
  const Reply garbage = fetch(base + "?action=insert", {.post = std::string("data=abc%21")});
  EXPECT_EQ(garbage.body, "false2");

  const std::vector<nlohmann::ordered_json> records = server.statsRecords();
  // All three inserts are recorded in order, accepted or not, each with its reply; the undecodable
  // one also carries an error.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["plaintext"], json);
  EXPECT_EQ(records[0]["token_issued"], true);
  EXPECT_EQ(records[0]["target"], "/stat/index.php?action=insert");
  EXPECT_EQ(records[0]["reply"], "true");
  const nlohmann::ordered_json& record = records[0]["record"];
  EXPECT_EQ(record["timestamp"], token.body);
  EXPECT_EQ(record["a"], "1");
  EXPECT_EQ(record["lang"], "\xc3\xa9");
  EXPECT_EQ(record[""], "y");
  EXPECT_EQ(record["q"], "x\"z");
  EXPECT_EQ(records[1]["token_issued"], false);
  EXPECT_EQ(records[2]["reply"], "false2");
  EXPECT_TRUE(records[2].contains("error"));
}

TEST_F(UpdateServerTest, StatisticsTokenCanBeFixedAndRecordsKeepTheirOrder) {
  // --stats-token sets the token get-token hands out.
  UpdateServer server({.root = root_.path(), .extraArgs = {"--stats-token", "T1"}});
  EXPECT_EQ(fetch(server.url("/s?action=get-token")).body, "T1");
  // Exactly 32 bytes of JSON: a whole block of padding follows.
  const std::string json = R"({"timestamp":"T1","z":"1","b":2})";
  ASSERT_EQ(json.size(), 32u);
  EXPECT_EQ(fetch(server.url("/s?action=insert"), {.post = encodeRecord(json)}).body, "true");
  const std::vector<nlohmann::ordered_json> records = server.statsRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["plaintext"], json);
  const std::string dumped = records[0]["record"].dump();
  // The stored record keeps its keys in the order sent, z before b.
  EXPECT_LT(dumped.find("\"z\""), dumped.find("\"b\""));
}

TEST_F(UpdateServerTest, StatisticsRepliesCanBeForced) {
  UpdateServer server({.root = root_.path(),
                       .faults = "/s?action=insert fail-times 1 reply false6\n"
                                 "/s?action=get-token* status 500\n"});
  EXPECT_EQ(fetch(server.url("/s?action=get-token")).status, 500);
  EXPECT_EQ(fetch(server.url("/s?action=insert"), {.post = std::string("data=")}).body, "false6");
  EXPECT_EQ(fetch(server.url("/s?action=insert"), {.post = std::string("data=")}).body, "false2");
}

}  // namespace
}  // namespace kvr::test
