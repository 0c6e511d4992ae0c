/*
 * Owns one libcurl easy handle. Global init runs once per process, and every list passed through
 * keep() is freed together with the handle.
 */
#include "curl_easy.h"

#include <mutex>

namespace kvr {

CurlEasy::CurlEasy() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
  // curl_easy_init can give null, so the handle is cleaned up only when there is one.
  if (handle_) curl_easy_cleanup(handle_);
  for (curl_slist* list : lists_) curl_slist_free_all(list);
}

curl_slist* CurlEasy::keep(curl_slist* list) {
  if (list) lists_.push_back(list);
  return list;
}

}  // namespace kvr
