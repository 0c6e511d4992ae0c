// The statistics endpoints: "?action=get-token" hands out a token, "?action=insert" takes one
// enciphered record, logs it as one JSON line and answers "true", "false2" (undecodable) or
// "false6" (the record carries no token this server handed out; the client then repeats once).
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "line_writer.h"

namespace kvr::update_server {

class StatsService {
 public:
  // `fixedToken` (when not empty) is handed out every time; otherwise tokens are the current
  // Unix time in seconds.
  StatsService(LineWriter& log, std::string fixedToken);

  std::string issueToken();

  // Decodes `body`, logs the record and returns the reply text.
  std::string insert(const std::string& body, const std::string& target, const std::string& remote);

 private:
  bool wasIssued(const std::string& token);

  LineWriter& log_;
  std::string fixedToken_;
  std::mutex mutex_;
  std::set<std::string> issued_;
};

}  // namespace kvr::update_server
