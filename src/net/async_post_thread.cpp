#include "async_post_thread.h"

#include <utility>

#include "net/http_context.h"

namespace kvr {

void TAsyncPostThread::Start(HttpContext& context, std::string url, std::string body,
                             std::string listKey, ReplyCheck check) {
  // Without a thread the post is dropped like a failed one.
  context.runInBackground([&context, url = std::move(url), body = std::move(body),
                           listKey = std::move(listKey), check = std::move(check)] {
    AntiBanHttpPostStream(context, url, body, listKey, true, check);
  });
}

}  // namespace kvr
