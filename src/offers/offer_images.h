// Offer pictures: PNG bytes fetched from the offer documents' image and icon URLs. While the
// offers are being chosen a picture is fetched at once (bounded by a time-out and a size); later
// on a worker thread whose result reaches the main loop through EventLoop::post. Pictures are
// plain bytes here; the views decode them. Even a foreground fetch runs on a worker: the loop
// keeps turning until the picture or its time-out, and an answer after that is dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kvr {

class EventLoop;
class HttpContext;

// A picture's encoded bytes; empty when there is none.
struct OfferPicture {
  std::string png;
  bool empty() const { return png.empty(); }
};

// True when bytes start with the PNG signature.
bool looksLikePng(std::string_view bytes);

struct OfferSize {
  int width = 0, height = 0;
  bool operator==(const OfferSize&) const = default;
};

// The size a PNG declares in its header, read without decoding it; {0, 0} when bytes are no PNG
// or declare an empty picture.
OfferSize pngDeclaredSize(std::string_view bytes);

// The largest picture an offer page can show (twice the window, for high-density screens). A
// larger one is refused before it is decoded: its pixels would take far more memory than its
// bytes.
inline constexpr int kMaxOfferPictureWidth = 1600;
inline constexpr int kMaxOfferPictureHeight = 1200;
// A PNG whose declared size is within those bounds.
bool offerPictureFits(std::string_view bytes);

struct OfferImageLimits {
  std::chrono::milliseconds timeout{10000};  // per picture
  std::size_t maxBytes = 2 * 1024 * 1024;    // a larger picture is not taken
  // All foreground fetches of one source together; once spent, fetchNow fails at once, so a
  // slow picture server cannot hold the offer selection for long.
  std::chrono::milliseconds foregroundBudget{20000};
};

// Where the offer documents' pictures come from.
class OfferPictureSource {
 public:
  virtual ~OfferPictureSource() = default;
  // Returns once the picture arrived or failed; nullopt on failure (error says why). Called on
  // the main loop's thread, which keeps turning meanwhile.
  virtual std::optional<OfferPicture> fetchNow(const std::string& url, std::string& error) = 0;
  // Returns at once; done runs later on the main loop's thread with the picture, or nullopt.
  virtual void fetchLater(const std::string& url,
                          std::function<void(std::optional<OfferPicture>)> done) = 0;
};

// Pictures over HTTP (http and https URLs only): a complete reply with status below 400 that is
// a PNG within the size limit.
class HttpOfferPictureSource : public OfferPictureSource {
 public:
  // http and loop must outlive every fetch started (the context waits for its background work
  // when it goes; the loop must still take posts until then).
  HttpOfferPictureSource(HttpContext& http, EventLoop& loop, OfferImageLimits limits = {});

  std::optional<OfferPicture> fetchNow(const std::string& url, std::string& error) override;
  void fetchLater(const std::string& url,
                  std::function<void(std::optional<OfferPicture>)> done) override;

 private:
  HttpContext& http_;
  EventLoop& loop_;
  OfferImageLimits limits_;
  std::chrono::milliseconds spent_{0};  // by foreground fetches
};

}  // namespace kvr
