/*
 * Exercises HttpOfferPictureSource against a local UpdateServer that serves files the fixture
 * writes into a temporary directory. These include PNG headers with chosen declared sizes, an HTML
 * page and an oversized body. fetchNow returns an optional picture and fills an error string. The
 * tests check that it keeps only bounded PNGs, refuses everything once its foreground budget is
 * spent, and keeps the HeadlessLoop turning while it waits. fetchLater hands each result, empty on
 * failure, to a callback run on the loop thread, which the test drives with loop.runUntil.
 */
#include "offers/offer_images.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/headless_loop.h"
#include "support/net_fixture.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace kvr {
namespace {

// A PNG header declaring width x height, and a body.
std::string png(std::uint32_t width, std::uint32_t height) {
  // The length 16 is given explicitly because the literal holds embedded NUL bytes, at which the
  // constructor would otherwise stop.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift));
  return bytes + "body";
}

// 16 header bytes, 8 size bytes and the 4-byte body make 28 bytes, well under the 1024-byte
// maxBytes of the first test.
const std::string kPng = png(32, 32);

struct PictureServer : ::testing::Test {
  PictureServer() {
    test::writeFileBytes(served / "a.png", kPng);
    test::writeFileBytes(served / "largest.png",
                         png(kMaxOfferPictureWidth, kMaxOfferPictureHeight));
    // Only the width exceeds the bound, by one pixel, so the check must look at each dimension on
    // its own.
    test::writeFileBytes(served / "wide.png", png(kMaxOfferPictureWidth + 1, 1));
    test::writeFileBytes(served / "huge.png", png(5600, 5600));
    test::writeFileBytes(served / "page.html", "<html></html>");
    // 28 + 4096 = 4124 bytes, beyond the 1024-byte limit, while the header alone would pass.
    test::writeFileBytes(served / "big.png", kPng + std::string(4096, 'x'));
  }
  // The loop outlives the request context, which waits for its workers when it goes.
  HeadlessLoop loop;
  test::TempDir served;
  // The server's root is served.path(), so served must be declared, and thus constructed, before
  // server.
  test::UpdateServer server{{.root = served.path()}};
  test::NetFixture net;
};

TEST_F(PictureServer, ForegroundFetchTakesOnlyBoundedPngs) {
  HttpOfferPictureSource source(net.http(), loop,
                                {.timeout = std::chrono::seconds(10), .maxBytes = 1024});
  std::string error;
  std::optional<OfferPicture> picture = source.fetchNow(server.url("/a.png"), error);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(picture->png, kPng);
  // The largest picture a page can show is taken; one declaring more is refused undecoded.
  EXPECT_TRUE(source.fetchNow(server.url("/largest.png"), error)) << error;

  // In order, these are expected to fail: a non-PNG body, an over-long body, an absent file, a
  // too-wide picture, a too-large one, a non-HTTP scheme and an empty URL.
  for (const std::string& url :
       {server.url("/page.html"), server.url("/big.png"), server.url("/missing.png"),
        server.url("/wide.png"), server.url("/huge.png"), std::string("file:///etc/passwd"),
        std::string()}) {
    // Clearing the error first means the non-empty check proves this URL wrote its own message.
    error.clear();
    EXPECT_FALSE(source.fetchNow(url, error)) << url;
    EXPECT_FALSE(error.empty()) << url;
  }
}

TEST_F(PictureServer, ForegroundFetchesStopOnceTheirBudgetIsSpent) {
  HttpOfferPictureSource source(net.http(), loop, {.foregroundBudget = std::chrono::seconds(0)});
  std::string error;
  EXPECT_FALSE(source.fetchNow(server.url("/a.png"), error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(server.requests().empty());  // refused without asking the server
}

TEST_F(PictureServer, ForegroundFetchKeepsTheLoopTurningAndDropsALateAnswer) {
  // The server sends nothing of this picture until the client leaves: only the bound ends it.
  server.setFaults("/a.png stall-after 0\n");
  HttpOfferPictureSource source(
      net.http(), loop,
      {.timeout = std::chrono::seconds(10), .foregroundBudget = std::chrono::milliseconds(300)});
  bool turned = false;
  // The test runs on the loop thread, so this task can only run if fetchNow turns the loop while
  // it waits.
  loop.post([&] { turned = true; });
  std::string error;
  EXPECT_FALSE(source.fetchNow(server.url("/a.png"), error));
  EXPECT_TRUE(turned);  // the loop ran while the picture was awaited
  EXPECT_FALSE(error.empty());
}

TEST_F(PictureServer, BackgroundFetchHandsItsResultToTheLoopThread) {
  HttpOfferPictureSource source(net.http(), loop);
  // The test body runs on the loop thread, so each callback must report this same id.
  const std::thread::id loopThread = std::this_thread::get_id();
  int arrived = 0;
  std::optional<OfferPicture> good;
  // Starting non-empty lets EXPECT_FALSE(bad) prove that the callback really delivered an empty
  // optional.
  std::optional<OfferPicture> bad = OfferPicture{"placeholder"};
  source.fetchLater(server.url("/a.png"), [&](std::optional<OfferPicture> picture) {
    EXPECT_EQ(std::this_thread::get_id(), loopThread);
    good = std::move(picture);
    ++arrived;
  });
  source.fetchLater(server.url("/missing.png"), [&](std::optional<OfferPicture> picture) {
    EXPECT_EQ(std::this_thread::get_id(), loopThread);
    bad = std::move(picture);
    ++arrived;
  });
  // Both callbacks must arrive within 30 seconds of loop turning, or the test stops here.
  ASSERT_TRUE(loop.runUntil([&] { return arrived == 2; }, std::chrono::seconds(30)));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->png, kPng);
  EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace kvr
