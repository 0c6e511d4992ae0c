/*
 * Wraps the steps every WinHTTP user repeats: converting between UTF-8 and the wide text the
 * service takes, turning its failure codes into the numbers and words callers report, reading a
 * reply's status and headers, and splitting an address into the host, port and target that the
 * connect and request calls need. Conversions and header reads call the system twice, first to
 * measure and then to fill a buffer of that size.
 */
#include "net/http/win32/winhttp_support.h"

#include <algorithm>

#include "net/http/socket_errors.h"

namespace kvr {

std::wstring wideOf(std::string_view text) {
  if (text.empty()) return {};
  // A first call with no output buffer only measures the wide length; a failed measure (0) gives
  // an empty string and no second call.
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  }
  return out;
}

std::string utf8Of(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                          nullptr, nullptr);
  }
  return out;
}

// The number callers see for a failure of the service: the socket numbers where the service's
// error stands for one (a refused or failed connection, a time-out, a reset), otherwise the
// service's own number (12xxx), which lies above the whole socket range.
int errorNumberOf(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      return kWsaTimedOut;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return kWsaConnRefused;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return kWsaConnReset;
    default:
      // Errors other than the three above come back unchanged, whether or not socketErrorOfOsError
      // knows them as socket numbers.
      if (const int known = socketErrorOfOsError(static_cast<long>(error))) return known;
      return static_cast<int>(error);
  }
}

std::string messageOf(DWORD error) {
  std::string text = "HTTP service error " + std::to_string(error);
  wchar_t* buffer = nullptr;
  // The text is looked up in the service's module as well as in the system's table.
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the call allocate the text itself, so the address of
  // buffer is passed in place of a buffer, and the block is released with LocalFree below.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                           FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       ::GetModuleHandleW(L"winhttp.dll"), error, 0,
                       reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length > 0 && buffer) {
    std::string words = utf8Of(std::wstring_view(buffer, length));
    // Trailing line breaks and spaces are trimmed so the words end the line; when no text is
    // found, only the number is kept.
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) {
      words.pop_back();
    }
    if (!words.empty()) text += ": " + words;
  }
  if (buffer) ::LocalFree(buffer);
  return text;
}

// The value of a reply header as text; empty when it is absent.
std::wstring queryHeaderText(HINTERNET request, DWORD query) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                        &size, WINHTTP_NO_HEADER_INDEX);
  // The measuring call is expected to fail with ERROR_INSUFFICIENT_BUFFER and set size in bytes;
  // any other outcome, such as a missing header, gives "".
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  // size counts bytes, so it is turned into wide characters, plus one for the terminator the
  // second call writes; afterwards size is the byte length without it.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

int statusOf(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
    return 0;
  }
  return static_cast<int>(status);
}

DWORD crackHttpAddress(const std::string& url, HttpAddress& address) {
  const std::wstring wide = wideOf(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  // Lengths of -1 make WinHttpCrackUrl point into wide instead of copying, which is why the parts
  // are copied into address before wide goes out of scope.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (wide.empty() || !::WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) {
    return ERROR_WINHTTP_INVALID_URL;
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
  }
  address.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  address.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The extra information (query and fragment) follows the path in the request target.
  address.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (address.host.empty()) return ERROR_WINHTTP_INVALID_URL;
  if (address.target.empty()) address.target = L"/";
  return 0;
}

}  // namespace kvr
