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

 private:
  TAsyncPostThread(HttpContext& context, std::string url, std::string body, std::string listKey,
                   ReplyCheck check);
  void Execute();

  HttpContext& context_;
  std::string url_;
  std::string body_;
  std::string listKey_;
  ReplyCheck check_;
};

}  // namespace kvr
