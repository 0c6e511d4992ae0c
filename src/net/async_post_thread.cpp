#include "async_post_thread.h"

#include <memory>
#include <thread>

#include "net/http_context.h"

namespace kvr {

TAsyncPostThread::TAsyncPostThread(HttpContext& context, std::string url, std::string body,
                                   std::string listKey, ReplyCheck check)
    : context_(context),
      url_(std::move(url)),
      body_(std::move(body)),
      listKey_(std::move(listKey)),
      check_(std::move(check)) {}

void TAsyncPostThread::Start(HttpContext& context, std::string url, std::string body,
                             std::string listKey, ReplyCheck check) {
  std::unique_ptr<TAsyncPostThread> post(new TAsyncPostThread(
      context, std::move(url), std::move(body), std::move(listKey), std::move(check)));
  context.beginBackgroundWork();
  try {
    std::thread([post = std::move(post)]() mutable {
      post->Execute();
      HttpContext& owner = post->context_;
      post.reset();  // everything of the post is gone before the context may go
      owner.endBackgroundWork();
    }).detach();
  } catch (...) {
    // No thread could be started: the post is dropped like a failed one.
    context.endBackgroundWork();
  }
}

void TAsyncPostThread::Execute() {
  try {
    AntiBanHttpPostStream(context_, url_, body_, listKey_, true, check_);
  } catch (...) {
    // A failing check callback must not take the process down.
  }
}

}  // namespace kvr
