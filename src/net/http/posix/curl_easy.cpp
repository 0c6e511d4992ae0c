/*
 * Owns one libcurl easy handle and the lists given to it, freeing them together, and maps libcurl
 * failures to Windows socket error numbers.
 */
#include "net/http/curl_easy.h"

#include <mutex>

#include "net/http/socket_errors.h"

namespace kvr {

CurlEasy::CurlEasy() {
  static std::once_flag once;
  // call_once runs libcurl's global initialisation a single time, before the first handle, even
  // when threads race.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
  if (handle_) curl_easy_cleanup(handle_);
  for (curl_slist* list : lists_) curl_slist_free_all(list);
}

curl_slist* CurlEasy::keep(curl_slist* list) {
  if (list) lists_.push_back(list);
  return list;
}

int SocketErrorOf(CURLcode code, long osErrno) {
  if (code == CURLE_OK) return 0;
  if (code == CURLE_OPERATION_TIMEDOUT) return kWsaTimedOut;
  // An OS error that socketErrorOfOsError knows wins over the code-based guesses below. Anything
  // left over is reported as kClientErrorBase plus the CURLcode.
  if (const int known = socketErrorOfOsError(osErrno)) return known;
  if (code == CURLE_RECV_ERROR || code == CURLE_PARTIAL_FILE || code == CURLE_GOT_NOTHING) {
    return kWsaConnReset;  // the peer closed the connection in the middle of the reply
  }
  return kClientErrorBase + static_cast<int>(code);
}

}  // namespace kvr
