/*
 * Fetches offer pictures over HTTP and keeps only PNG data whose declared size fits an offer page.
 * fetchPicture makes one request and checks, in order, the address scheme, the reply, the PNG
 * signature and the size. HttpOfferPictureSource runs it on the HTTP context's worker in one of
 * two ways. fetchNow keeps the event loop turning under a time budget shared by its calls.
 * fetchLater runs in the background and posts the result back to the loop.
 */
#include "offers/offer_images.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include "base/event_loop.h"
#include "base/text.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"

namespace kvr {
namespace {

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

bool isWebUrl(const std::string& url) {
  std::string lower = toLower(url.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::optional<OfferPicture> fetchPicture(HttpContext& http, const std::string& url,
                                         const OfferImageLimits& limits, std::string& error) {
  if (!isWebUrl(url)) {
    error = "not an http or https address";
    return std::nullopt;
  }
  HttpRequest request;
  request.url = url;
  request.timeout = limits.timeout;
  request.maxReplyBytes = limits.maxBytes;
  std::string body;
  HttpReply reply = PerformHttpRequest(http, request, body);
  if (!reply.usable()) {
    // The layer's error text wins; without one, the HTTP status number stands as the reason.
    error = reply.error.empty() ? "status " + std::to_string(reply.status) : reply.error;
    return std::nullopt;
  }
  if (!looksLikePng(body)) {
    error = "not a PNG picture";
    return std::nullopt;
  }
  if (!offerPictureFits(body)) {
    error = "picture larger than an offer page can show";
    return std::nullopt;
  }
  return OfferPicture{std::move(body)};
}

}  // namespace

OfferSize pngDeclaredSize(std::string_view bytes) {
  // The signature, then the IHDR chunk: length, type, width and height (big-endian).
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // 24 bytes: 8 of signature, 4 of chunk length, 4 of chunk type, then 4 each for width and
  // height.
  if (bytes.size() < 24) return {};
  for (std::size_t i = 0; i < 8; ++i)
    if (static_cast<unsigned char>(bytes[i]) != kSignature[i]) return {};
  if (bytes.substr(12, 4) != "IHDR") return {};
  auto word = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  constexpr std::uint32_t kIntMax = static_cast<std::uint32_t>(std::numeric_limits<int>::max());
  // Values above INT_MAX are clamped so the casts below cannot turn negative; a zero side counts
  // as no size.
  const std::uint32_t width = std::min(word(16), kIntMax), height = std::min(word(20), kIntMax);
  if (width == 0 || height == 0) return {};
  return {static_cast<int>(width), static_cast<int>(height)};
}

bool offerPictureFits(std::string_view bytes) {
  const OfferSize size = pngDeclaredSize(bytes);
  // A size whose width is zero, as from a refused header, never fits.
  return size.width > 0 && size.width <= kMaxOfferPictureWidth &&
         size.height <= kMaxOfferPictureHeight;
}

bool looksLikePng(std::string_view bytes) {
  return bytes.substr(0, 8) == kPngSignature;
}

HttpOfferPictureSource::HttpOfferPictureSource(HttpContext& http, EventLoop& loop,
                                               OfferImageLimits limits)
    : http_(http), loop_(loop), limits_(limits) {}

std::optional<OfferPicture> HttpOfferPictureSource::fetchNow(const std::string& url,
                                                             std::string& error) {
  // The budget is shared by every fetchNow call on this source; once it is spent, no request is
  // made.
  if (spent_ >= limits_.foregroundBudget) {
    error = "no time left for pictures";
    return std::nullopt;
  }
  OfferImageLimits limits = limits_;
  // Example: with a budget of 3000 ms, 2600 ms already spent and a 1000 ms timeout, this request
  // gets 400 ms.
  limits.timeout = std::min(limits.timeout, limits_.foregroundBudget - spent_);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + limits.timeout;

  // The request runs on a worker while this thread keeps the loop turning, so the window stays
  // alive. The worker owns its share of the result: an answer after the bound lands there and
  // is dropped with it.
  struct Pending {
    std::mutex mutex;
    std::condition_variable arrived;
    bool done = false;
    std::optional<OfferPicture> picture;
    std::string error;
  };
  auto pending = std::make_shared<Pending>();
  HttpContext& http = http_;
  // The worker holds its own reference to the shared state, so that state stays valid after this
  // call has returned.
  const bool started = http.runInBackground([&http, url, limits, pending] {
    std::string workerError;
    std::optional<OfferPicture> picture = fetchPicture(http, url, limits, workerError);
    std::lock_guard lock(pending->mutex);
    pending->picture = std::move(picture);
    pending->error = std::move(workerError);
    pending->done = true;
    pending->arrived.notify_all();
  });
  if (!started) {
    error = "the request context is closing";
    return std::nullopt;
  }

  std::optional<OfferPicture> picture;
  bool answered = false;
  for (;;) {
    // Each round first runs the loop's pending work, then waits at most 10 ms or until the worker
    // signals.
    loop_.processPending();
    std::unique_lock lock(pending->mutex);
    const auto now = std::chrono::steady_clock::now();
    // A result that is already there at the deadline is still taken.
    if (pending->done || now >= deadline) {
      if (pending->done) {
        answered = true;
        picture = std::move(pending->picture);
        error = std::move(pending->error);
      }
      break;
    }
    pending->arrived.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                        deadline - now, std::chrono::milliseconds(10)));
  }
  // A timeout overwrites the error so the caller sees why nothing came.
  if (!answered) error = "no picture within the time allowed";
  // The whole wait, loop work included, counts against the budget, even when the request failed.
  spent_ += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start);
  return picture;
}

void HttpOfferPictureSource::fetchLater(const std::string& url,
                                        std::function<void(std::optional<OfferPicture>)> done) {
  HttpContext& http = http_;
  EventLoop& loop = loop_;
  OfferImageLimits limits = limits_;
  // The callback sits behind a shared pointer so that the worker's posted task and the not-started
  // fallback both reach the same one.
  auto shared = std::make_shared<std::function<void(std::optional<OfferPicture>)>>(std::move(done));
  bool started = http.runInBackground([&http, &loop, limits, url, shared] {
    std::string error;
    std::optional<OfferPicture> picture = fetchPicture(http, url, limits, error);
    // The worker never touches what the main thread draws: the result is handed over.
    loop.post([shared, picture = std::move(picture)]() mutable { (*shared)(std::move(picture)); });
  });
  // When no worker starts, done still runs on the loop, with nullopt.
  if (!started) loop.post([shared] { (*shared)(std::nullopt); });
}

}  // namespace kvr
