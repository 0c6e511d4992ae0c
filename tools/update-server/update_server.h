// The local update server: files under a folder with ranges, the statistics endpoints, fault
// injection and a request log, on a loopback address, over HTTP or HTTPS.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "fault_rules.h"
#include "line_writer.h"
#include "server_options.h"
#include "stats_service.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kvr::update_server {

class UpdateServer {
 public:
  explicit UpdateServer(ServerOptions options);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // Opens the logs, reads the faults file and binds. Returns an error message, or empty.
  std::string prepare();
  int port() const { return port_; }

  // Serves until the process ends; false if the server could not listen.
  bool serve();

 private:
  void answer(const httplib::Request& request, httplib::Response& response);
  // Answers a GET or HEAD that the library refused for its Range header; false otherwise.
  bool answerUnparsedRange(const httplib::Request& request, httplib::Response& response);
  void answerFile(const httplib::Request& request, httplib::Response& response,
                  const FaultSet& faults);
  void answerPage(const httplib::Request& request, httplib::Response& response, int status,
                  const FaultSet& faults);
  void answerText(const httplib::Request& request, httplib::Response& response, int status,
                  std::string text, const FaultSet& faults);
  void logRequest(const httplib::Request& request, const httplib::Response& response);

  ServerOptions options_;
  std::filesystem::path root_;
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  FaultTable faults_;
  LineWriter requestLog_;
  LineWriter requestDump_;
  LineWriter statsLog_;
  StatsService stats_;
};

}  // namespace kvr::update_server
