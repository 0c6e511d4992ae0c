#include "body_sender.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kvr::update_server {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

class FileSource : public BodySource {
 public:
  explicit FileSource(int fd) : fd_(fd) {}
  ~FileSource() override { close(fd_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool read(std::uint64_t offset, char* into, std::size_t count) override {
    while (count > 0) {
      const ssize_t got = pread(fd_, into, count, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      into += got;
      offset += static_cast<std::uint64_t>(got);
      count -= static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

class TextSource : public BodySource {
 public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  bool read(std::uint64_t offset, char* into, std::size_t count) override {
    if (offset > text_.size() || count > text_.size() - offset) return false;
    std::copy_n(text_.data() + offset, count, into);
    return true;
  }

 private:
  std::string text_;
};

// The rate limit holds per connection: every reply on one connection draws from one bucket that
// starts empty, fills at `rate` bytes a second and holds at most a tenth of a second's bytes, so
// a client that cuts its download into many small requests, on one kept-alive connection or on a
// new connection each, is held to the same rate per connection as one that asks for the whole
// file.
class ConnectionBuckets {
 public:
  std::uint64_t take(const ConnectionEnds& ends, std::uint64_t rate, std::uint64_t wanted) {
    const auto now = std::chrono::steady_clock::now();
    const std::string key = ends.localAddress + ":" + std::to_string(ends.localPort) + "<" +
                            ends.remoteAddress + ":" + std::to_string(ends.remotePort) + "#" +
                            std::to_string(ends.tlsSocket);
    const long double capacity = static_cast<long double>(std::max<std::uint64_t>(1, rate / 10));
    std::lock_guard lock(mutex_);
    forgetIdle(now);
    auto [it, fresh] = buckets_.try_emplace(key);
    Bucket& bucket = it->second;
    if (!fresh) {
      const long double seconds = std::chrono::duration<long double>(now - bucket.last).count();
      bucket.tokens = std::min(capacity, bucket.tokens + static_cast<long double>(rate) * seconds);
    }
    bucket.last = now;
    const auto whole = static_cast<std::uint64_t>(std::max<long double>(0, bucket.tokens));
    const std::uint64_t granted = std::min(wanted, whole);
    bucket.tokens -= static_cast<long double>(granted);
    return granted;
  }

 private:
  struct Bucket {
    long double tokens = 0;
    std::chrono::steady_clock::time_point last;
  };
  // A connection unheard of for a minute is gone (or idle long enough to start afresh).
  void forgetIdle(std::chrono::steady_clock::time_point now) {
    if (now - lastSweep_ < std::chrono::seconds(10)) return;
    lastSweep_ = now;
    std::erase_if(buckets_, [now](const auto& entry) {
      return now - entry.second.last > std::chrono::minutes(1);
    });
  }

  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
  std::chrono::steady_clock::time_point lastSweep_;
};

ConnectionBuckets& connectionBuckets() {
  static ConnectionBuckets buckets;
  return buckets;
}

// One body on its way out; `offset` in `step` counts the body bytes already sent.
class BodyPump {
 public:
  explicit BodyPump(BodyPlan plan) : plan_(std::move(plan)) {}

  // Returns false to end the connection.
  bool step(std::uint64_t offset, httplib::DataSink& sink) {
    if (offset >= plan_.length) {
      if (sink.done) sink.done();
      // The client learns of the end only when the connection ends.
      if (plan_.noLength) {
        if (const int socket = findConnectionSocket(plan_.connection); socket >= 0) {
          shutdown(socket, SHUT_WR);
        }
      }
      return true;
    }
    if (plan_.resetAfter && offset >= *plan_.resetAfter) {
      if (const int socket = findConnectionSocket(plan_.connection); socket >= 0) {
        resetConnection(socket);
      }
      return false;
    }
    if (plan_.stallAfter && offset >= *plan_.stallAfter) {
      waitForPeerToLeave(findConnectionSocket(plan_.connection), plan_.stallLimit);
      return false;
    }
    std::uint64_t count = std::min<std::uint64_t>(kChunk, plan_.length - offset);
    if (plan_.resetAfter) count = std::min(count, *plan_.resetAfter - offset);
    if (plan_.stallAfter) count = std::min(count, *plan_.stallAfter - offset);
    if (plan_.rate > 0) {
      const std::uint64_t wanted = count;
      count = connectionBuckets().take(plan_.connection, plan_.rate, wanted);
      if (count == 0) {
        // About as long as the limit takes to allow the next piece, so the pace stays even.
        const auto micros = std::clamp<std::uint64_t>(wanted * 1000000 / plan_.rate, 1000, 20000);
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
        return true;
      }
    }
    buffer_.resize(count);
    if (!plan_.source->read(plan_.offset + offset, buffer_.data(), count)) return false;
    if (!sink.write(buffer_.data(), count)) return false;
    currentExchange().bodyBytes += count;
    return true;
  }

 private:
  BodyPlan plan_;
  std::vector<char> buffer_;
};

}  // namespace

std::shared_ptr<BodySource> openFileSource(const std::filesystem::path& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<FileSource>(fd);
}

std::shared_ptr<BodySource> textSource(std::string text) {
  return std::make_shared<TextSource>(std::move(text));
}

void attachBody(httplib::Response& response, BodyPlan plan, const std::string& contentType) {
  currentExchange().bodyAttached = true;
  if (plan.length == 0 && !plan.noLength) {
    response.set_content("", contentType);
    return;
  }
  auto pump = std::make_shared<BodyPump>(plan);
  if (plan.noLength) {
    // Without a length the end of the body is the end of the connection.
    response.set_header("Connection", "close");
    response.set_content_provider(contentType, [pump](std::size_t offset, httplib::DataSink& sink) {
      return pump->step(offset, sink);
    });
    return;
  }
  response.set_content_provider(static_cast<std::size_t>(plan.length), contentType,
                                [pump](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                  return pump->step(offset, sink);
                                });
}

ExchangeRecord& currentExchange() {
  thread_local ExchangeRecord record;
  return record;
}

}  // namespace kvr::update_server
