// A libcurl easy handle that owns the lists it is given, so they live exactly as long as the
// handle (libcurl keeps pointers to header and connect-to lists until the transfer is done).
#pragma once

#include <curl/curl.h>

#include <vector>

namespace kvr {

class CurlEasy {
 public:
  CurlEasy();  // initialises libcurl once per process
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  CURL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // Takes ownership of list (may be null) and returns it.
  curl_slist* keep(curl_slist* list);

 private:
  CURL* handle_ = nullptr;
  std::vector<curl_slist*> lists_;
};

// Failures without a socket error number are told as this base + the libcurl code: above the
// whole Windows socket range (10004..11031), so a certificate failure never reads as a time-out.
inline constexpr int kClientErrorBase = 20000;

// The error number of a failed exchange, in the Windows socket numbering that callers log and
// compare (10054 reset, 10060 time-out, 10061 refused; kClientErrorBase + the libcurl code
// otherwise).
int SocketErrorOf(CURLcode code, long osErrno);

}  // namespace kvr
