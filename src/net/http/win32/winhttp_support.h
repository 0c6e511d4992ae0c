// What every user of the system's HTTP service (WinHTTP) shares: text conversions, a handle that
// closes itself, the numbers and words of its failures, and reading a reply's headers.
#pragma once

#include <windows.h>
#include <winhttp.h>

#include <string>
#include <string_view>

namespace kvr {

std::wstring wideOf(std::string_view text);
std::string utf8Of(std::wstring_view text);

class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle = nullptr) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_) ::WinHttpCloseHandle(handle_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// The number callers see for a failure of the service: the socket numbers where the service's
// error stands for one (a refused or failed connection, a time-out, a reset), otherwise the
// service's own number (12xxx), which lies above the whole socket range.
int errorNumberOf(DWORD error);
// "HTTP service error N: the system's words for it".
std::string messageOf(DWORD error);

// Where an http or https address leads, as the service needs it.
struct HttpAddress {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query, at least "/"
};
// Splits url; 0, or the service's error for an address that is not http or https.
DWORD crackHttpAddress(const std::string& url, HttpAddress& address);

// The value of a reply header as text; empty when it is absent.
std::wstring queryHeaderText(HINTERNET request, DWORD query);
// The final reply's status code; 0 when none arrived.
int statusOf(HINTERNET request);

}  // namespace kvr
