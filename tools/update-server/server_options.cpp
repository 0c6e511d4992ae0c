/*
 * Parses the command line into ServerOptions. Each argument is tried against the fixed flags first
 * and then against the fault names. A fault flag is handed to parseFaults as fault text, so the
 * command line and the faults file share one grammar and accumulate into options.faults. A flag
 * whose value is missing falls through to the final error.
 */
#include "server_options.h"

#include <arpa/inet.h>

#include <charconv>
#include <set>

namespace kvr::update_server {

const char* const kUsage =
    "usage: kvr-update-server --root DIR [--port N] [--bind ADDR] [--tls CERT KEY]\n"
    "                         [--log FILE] [--request-dump FILE] [--faults FILE]\n"
    "                         [--stats-log FILE] [--stats-token TEXT] [--stall-limit SECONDS]\n"
    "                         [fault flags...]\n"
    "       kvr-update-server --make-test-ca DIR [--host NAME]...\n"
    "fault flags (for every path no faults-file rule matches):\n"
    "  --reset-after N  --stall-after N  --status CODE  --upgrade-http10  --ignore-ranges\n"
    "  --no-length  --redirect URL  --rate BYTES_PER_SEC  --fail-times K  --reply TEXT\n"
    "  --from-request N  --serve-file /PATH\n"
    "faults file: one rule a line, \"PATTERN fault [args] [fault [args]]...\", '#' comments;\n"
    "  the first rule whose shell pattern matches the path (or path?query) applies.\n";

namespace {

bool toNumber(const std::string& text, long long& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars into a signed type accepts a leading '-', and the callers then reject it by range.
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool isLoopbackAddress(const std::string& address) {
  if (address == "localhost") return true;
  in_addr v4{};
  // Any 127.x.x.x address counts as loopback, not only 127.0.0.1.
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  // For IPv6 only ::1 passes, and "localhost" is the only name accepted, since no name lookup is
  // done.
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::string parseCommandLine(const std::vector<std::string>& arguments, ServerOptions& options) {
  static const std::set<std::string> faultsWithValue = {
      "reset-after", "stall-after", "status",       "redirect",  "rate",
      "fail-times",  "reply",       "from-request", "serve-file"};
  static const std::set<std::string> faultsAlone = {"upgrade-http10", "ignore-ranges", "no-length"};
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& flag = arguments[i];
    // Takes the next argument as the value. When there is none, i is left unchanged, so the flag
    // fails every later branch and ends in the final error.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= arguments.size()) return false;
      out = arguments[++i];
      return true;
    };
    std::string text;
    // name is the flag without its "--", and empty for anything else, so a bare "reset-after" is
    // no fault.
    const std::string name = flag.rfind("--", 0) == 0 ? flag.substr(2) : std::string();
    if (flag == "--help" || flag == "-h") {
      options.help = true;
    } else if (flag == "--root" && value(text)) {
      options.root = text;
    } else if (flag == "--port" && value(text)) {
      long long port = 0;
      if (!toNumber(text, port) || port < 0 || port > 65535) return "bad port: " + text;
      options.port = static_cast<int>(port);
    } else if (flag == "--bind" && value(text)) {
      if (!isLoopbackAddress(text)) return "refusing to bind to a non-loopback address: " + text;
      options.bindAddress = text == "localhost" ? "127.0.0.1" : text;
    } else if (flag == "--tls" && i + 2 < arguments.size()) {
      options.tlsCertificate = arguments[++i];
      options.tlsKey = arguments[++i];
    } else if (flag == "--log" && value(text)) {
      options.logFile = text;
    } else if (flag == "--request-dump" && value(text)) {
      options.dumpFile = text;
    } else if (flag == "--faults" && value(text)) {
      options.faultsFile = text;
    } else if (flag == "--stats-log" && value(text)) {
      options.statsLogFile = text;
    } else if (flag == "--stats-token" && value(text)) {
      options.statsToken = text;
    } else if (flag == "--stall-limit" && value(text)) {
      long long seconds = 0;
      if (!toNumber(text, seconds) || seconds < 0) return "bad stall limit: " + text;
      options.stallLimit = std::chrono::seconds(seconds);
    } else if (flag == "--make-test-ca" && value(text)) {
      options.testCaFolder = text;
    } else if (flag == "--host" && value(text)) {
      options.testCaHosts.push_back(text);
    } else if (faultsAlone.count(name) != 0) {
      // Fault flags reuse the faults-file grammar, and a repeated flag overwrites the earlier
      // value.
      if (std::string error = parseFaults(name, options.faults); !error.empty()) return error;
    } else if (faultsWithValue.count(name) != 0 && value(text)) {
      // The value is joined after a blank, so "--rate 1000" becomes "rate 1000". A --reply text
      // keeps its blanks, but extra words after a --redirect URL are parsed as further faults.
      if (std::string error = parseFaults(name + " " + text, options.faults); !error.empty()) {
        return error;
      }
    } else {
      return "bad or incomplete argument: " + flag;
    }
  }
  // Help and --make-test-ca need no --root.
  if (options.help || !options.testCaFolder.empty()) return {};
  if (options.root.empty()) return "--root is required";
  return {};
}

}  // namespace kvr::update_server
