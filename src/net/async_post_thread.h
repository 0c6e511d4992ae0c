// A POST through the backup hosts on a thread of its own, which ends by itself; the caller never
// waits for it. The context keeps count of running posts and outlives them.
#pragma once

#include <string>

#include "net/antiban.h"

namespace kvr {

class HttpContext;

class TAsyncPostThread {
 public:
  // Starts the post with its own copy of body. check runs on the new thread.
  static void Start(HttpContext& context, std::string url, std::string body, std::string listKey,
                    ReplyCheck check);
};

}  // namespace kvr
