#include "update_server.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>

#include "body_sender.h"
#include "byte_range.h"
#include "file_lookup.h"
#include "request_log.h"

namespace kvr::update_server {
namespace {

constexpr std::size_t kMaxRequestBody = 1 << 20;

// A thread for every connection: stalled connections must not starve the others.
class ThreadPerConnection : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> job) override {
    {
      std::lock_guard lock(mutex_);
      ++running_;
    }
    std::thread([this, job = std::move(job)] {
      job();
      std::lock_guard lock(mutex_);
      if (--running_ == 0) idle_.notify_all();
    }).detach();
  }

  void shutdown() override {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

const char* reasonPhrase(int status) {
  static const std::map<int, const char*> phrases = {{200, "OK"},
                                                     {206, "Partial Content"},
                                                     {301, "Moved Permanently"},
                                                     {302, "Found"},
                                                     {400, "Bad Request"},
                                                     {403, "Forbidden"},
                                                     {404, "Not Found"},
                                                     {405, "Method Not Allowed"},
                                                     {416, "Range Not Satisfiable"},
                                                     {426, "Upgrade Required"},
                                                     {500, "Internal Server Error"},
                                                     {502, "Bad Gateway"},
                                                     {503, "Service Unavailable"},
                                                     {504, "Gateway Timeout"}};
  const auto found = phrases.find(status);
  return found == phrases.end() ? "Status" : found->second;
}

std::string contentTypeOf(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},      {".htm", "text/html"},  {".txt", "text/plain"},
      {".ini", "text/plain"},      {".upt", "text/plain"}, {".json", "application/json"},
      {".xml", "application/xml"}, {".png", "image/png"},  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},     {".gif", "image/gif"},  {".exe", "application/octet-stream"},
      {".zip", "application/zip"}};
  const auto found = types.find(file.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

// Names the file's identity and version: inode, size and modification time.
std::string entityTag(const struct stat& info) {
  char tag[96];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx.%lx\"",
                static_cast<unsigned long long>(info.st_ino),
                static_cast<unsigned long long>(info.st_size),
                static_cast<unsigned long long>(info.st_mtim.tv_sec),
                static_cast<long>(info.st_mtim.tv_nsec));
  return tag;
}

std::string httpDate(std::time_t time) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday],
                parts.tm_mday, months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                parts.tm_min, parts.tm_sec);
  return text;
}

ConnectionEnds connectionOf(const httplib::Request& request) {
  ConnectionEnds ends{request.local_addr, request.local_port, request.remote_addr,
                      request.remote_port};
  if (request.ssl != nullptr) ends.tlsSocket = SSL_get_fd(request.ssl);
  return ends;
}

BodyPlan planFor(const httplib::Request& request, const FaultSet& faults,
                 std::chrono::seconds stallLimit) {
  BodyPlan plan;
  plan.resetAfter = faults.resetAfter;
  plan.stallAfter = faults.stallAfter;
  plan.stallLimit = stallLimit;
  plan.rate = faults.rate;
  plan.noLength = faults.noLength;
  plan.connection = connectionOf(request);
  return plan;
}

}  // namespace

UpdateServer::UpdateServer(ServerOptions options)
    : options_(std::move(options)),
      faults_(options_.faultsFile, options_.faults),
      stats_(statsLog_, options_.statsToken) {}

UpdateServer::~UpdateServer() = default;

std::string UpdateServer::prepare() {
  std::error_code error;
  root_ = std::filesystem::canonical(options_.root, error);
  if (error || !std::filesystem::is_directory(root_)) {
    return "not a folder: " + options_.root.string();
  }
  if (!isLoopbackAddress(options_.bindAddress)) {
    return "refusing to bind to a non-loopback address: " + options_.bindAddress;
  }
  const std::pair<const std::filesystem::path*, LineWriter*> logs[] = {
      {&options_.logFile, &requestLog_},
      {&options_.dumpFile, &requestDump_},
      {&options_.statsLogFile, &statsLog_}};
  for (const auto& [file, writer] : logs) {
    if (!file->empty() && !writer->open(*file)) return "cannot open " + file->string();
  }
  if (std::string faultError = faults_.load(); !faultError.empty()) return faultError;

  if (options_.tlsCertificate.empty()) {
    server_ = std::make_unique<httplib::Server>();
  } else {
    server_ = std::make_unique<httplib::SSLServer>(options_.tlsCertificate.c_str(),
                                                   options_.tlsKey.c_str());
  }
  if (!server_->is_valid()) return "cannot use the TLS certificate or key";

  server_->new_task_queue = [] { return new ThreadPerConnection(); };
  server_->set_keep_alive_max_count(100);
  server_->set_payload_max_length(kMaxRequestBody);
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    answer(request, response);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  // The library refuses a Range header it cannot parse with a bare 416 before any handler
  // runs; such a header is to be ignored instead. Its answer passes through the error handler,
  // which answers the request here as if the header were absent.
  server_->set_error_handler(httplib::Server::HandlerWithResponse(
      [this](const httplib::Request& request, httplib::Response& response) {
        return answerUnparsedRange(request, response) ? httplib::Server::HandlerResponse::Handled
                                                      : httplib::Server::HandlerResponse::Unhandled;
      }));
  server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    logRequest(request, response);
  });

  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.bindAddress);
    if (port_ <= 0) return "cannot bind to " + options_.bindAddress;
  } else {
    if (!server_->bind_to_port(options_.bindAddress, options_.port)) {
      return "cannot bind to " + options_.bindAddress + ":" + std::to_string(options_.port);
    }
    port_ = options_.port;
  }
  return {};
}

bool UpdateServer::serve() {
  return server_->listen_after_bind();
}

void UpdateServer::answer(const httplib::Request& request, httplib::Response& response) {
  currentExchange() = {};
  // The dump is written before any byte of the answer leaves, so a client that waits for each
  // answer finds its requests dumped in the order it sent them.
  requestDump_.write(requestDumpLine(request));
  currentExchange().dumped = true;
  // Ranges are answered here, with 64-bit offsets; the library must not apply them again.
  // The request object is the library's own mutable one, handed to us as const.
  const_cast<httplib::Request&>(request).ranges.clear();

  // An HTTP/1.0 exchange ends with the connection unless the client asked to keep it.
  if (request.version == "HTTP/1.0" &&
      strcasecmp(request.get_header_value("Connection").c_str(), "keep-alive") != 0) {
    response.set_header("Connection", "close");
  }

  const FaultSet faults = faults_.faultsFor(request.path, request.target);
  if (faults.upgradeHttp10 && request.version == "HTTP/1.0") {
    response.set_header("Upgrade", "HTTP/1.1");
    answerPage(request, response, 426, faults);
  } else if (faults.status != 0) {
    if (const FileLookup found =
            lookupFile(root_, faults.serveFile.empty() ? request.path : faults.serveFile);
        faults.status == 416 && found.result == FileLookup::Result::Found) {
      response.set_header("Content-Range", "bytes */" + std::to_string(found.size));
    }
    answerPage(request, response, faults.status, faults);
  } else if (!faults.redirectUrl.empty()) {
    response.set_header("Location", faults.redirectUrl);
    answerPage(request, response, 302, faults);
  } else if (faults.reply) {
    answerText(request, response, 200, *faults.reply, faults);
  } else if (request.get_param_value("action") == "get-token") {
    answerText(request, response, 200, stats_.issueToken(), faults);
  } else if (request.get_param_value("action") == "insert") {
    answerText(request, response, 200,
               stats_.insert(request.body, request.target, request.remote_addr), faults);
  } else if (request.method == "GET" || request.method == "HEAD") {
    answerFile(request, response, faults);
  } else {
    response.set_header("Allow", "GET, HEAD");
    answerPage(request, response, 405, faults);
  }
}

bool UpdateServer::answerUnparsedRange(const httplib::Request& request,
                                       httplib::Response& response) {
  // Only the library's own refusal: our answers to this request have already dumped it.
  if (response.status != 416 || currentExchange().dumped || !request.has_header("Range") ||
      (request.method != "GET" && request.method != "HEAD")) {
    return false;
  }
  response = httplib::Response();
  // answer() drops whatever ranges the library had taken in before it gave up; the header
  // itself stays for the log, and resolveRange() finds no range in it.
  answer(request, response);
  return true;
}

void UpdateServer::answerFile(const httplib::Request& request, httplib::Response& response,
                              const FaultSet& faults) {
  // serve-file answers with another file of the folder under the requested name.
  const FileLookup found =
      lookupFile(root_, faults.serveFile.empty() ? request.path : faults.serveFile);
  if (found.result == FileLookup::Result::Forbidden) {
    return answerPage(request, response, 403, faults);
  }
  std::shared_ptr<BodySource> source;
  if (found.result == FileLookup::Result::Found) source = openFileSource(found.file);
  if (!source) return answerPage(request, response, 404, faults);

  // Validators of the file actually served: another file, or the same one rewritten, gives
  // others.
  if (struct stat info{}; ::stat(found.file.c_str(), &info) == 0) {
    response.set_header("ETag", entityTag(info));
    response.set_header("Last-Modified", httpDate(info.st_mtim.tv_sec));
  }

  RangeRequest range;
  if (!faults.ignoreRanges) {
    response.set_header("Accept-Ranges", "bytes");
    if (request.has_header("Range")) {
      range = resolveRange(request.get_header_value("Range"), found.size);
    }
  }
  const std::string size = std::to_string(found.size);
  if (range.kind == RangeRequest::Kind::Unsatisfiable) {
    response.set_header("Content-Range", "bytes */" + size);
    return answerPage(request, response, 416, faults);
  }
  BodyPlan plan = planFor(request, faults, options_.stallLimit);
  plan.source = std::move(source);
  plan.length = found.size;
  response.status = 200;
  if (range.kind == RangeRequest::Kind::Part) {
    response.status = 206;
    plan.offset = range.first;
    plan.length = range.last - range.first + 1;
    response.set_header("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                             std::to_string(range.last) + "/" + size);
  }
  attachBody(response, std::move(plan), contentTypeOf(found.file));
}

void UpdateServer::answerPage(const httplib::Request& request, httplib::Response& response,
                              int status, const FaultSet& faults) {
  const std::string title = std::to_string(status) + " " + reasonPhrase(status);
  answerText(
      request, response, status,
      "<html><head><title>" + title + "</title></head><body><h1>" + title + "</h1></body></html>\n",
      faults);
}

void UpdateServer::answerText(const httplib::Request& request, httplib::Response& response,
                              int status, std::string text, const FaultSet& faults) {
  response.status = status;
  BodyPlan plan = planFor(request, faults, options_.stallLimit);
  plan.length = text.size();
  plan.source = textSource(std::move(text));
  // Replies are what a PHP service would send: text/html.
  attachBody(response, std::move(plan), "text/html");
}

void UpdateServer::logRequest(const httplib::Request& request, const httplib::Response& response) {
  ExchangeRecord& exchange = currentExchange();
  std::uint64_t bytes = exchange.bodyBytes;
  // Answers the library made on its own (a malformed request, say) carry a plain body.
  if (!exchange.bodyAttached && request.method != "HEAD") bytes = response.body.size();
  // Requests the library answered on its own were not dumped yet. The dump comes before the log
  // line: whoever sees the log line may read the dump line too.
  if (!exchange.dumped) requestDump_.write(requestDumpLine(request));
  requestLog_.write(requestLogLine(request, response.status, bytes));
  exchange = {};
}

}  // namespace kvr::update_server
