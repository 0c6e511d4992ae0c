/*
 * Turns kvr-fetch's arguments into FetchOptions and holds its usage text. Arguments are read left
 * to right. A switch that takes a value consumes the next argument, and the first bad switch or
 * value ends parsing with a message. After that, exactly two plain words must remain, URL then
 * FILE, unless --help was given.
 */
#include "fetch_options.h"

#include <cctype>
#include <charconv>

namespace kvr::fetch {

const char* const kFetchUsage =
    "usage: kvr-fetch URL FILE [--parts N] [--md5 HEX] [--timeout S] [--retries N] [--verbose]\n"
    "  Downloads URL into FILE over N parallel ranged connections (default 4). Run again, it\n"
    "  resumes from FILE.dat. --md5 checks the finished file; --timeout is the stall limit in\n"
    "  seconds (default 30); --retries the re-downloads allowed (default 3); --verbose prints\n"
    "  the download's log lines and the MD5 timing.\n"
    "  The machine is the one KVR_PREFIX names (hosts map, proxy, CA bundle); without it the\n"
    "  requests go out directly. Exit status 0 only when the file is complete (and verified).\n";

namespace {

// Only text that from_chars reads to its very end is accepted. With the range 1 to 64, "8" passes,
// while "8x", "" and "65" fail. A failure leaves value untouched, so the default stays.
bool parseInt(const std::string& text, int low, int high, int& value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  auto [rest, error] = std::from_chars(text.data(), end, parsed);
  if (error != std::errc() || rest != end || parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

bool isMd5Text(const std::string& text) {
  if (text.size() != 32) return false;
  for (unsigned char c : text) {
    if (!std::isxdigit(c)) return false;
  }
  return true;
}

}  // namespace

std::string parseFetchOptions(const std::vector<std::string>& arguments, FetchOptions& options) {
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    // Takes the next argument as this switch's value and moves i past it. At the end of the list
    // it fails, so a trailing "--parts" gives that switch's error.
    const auto value = [&](std::string& out) {
      if (i + 1 >= arguments.size()) return false;
      out = arguments[++i];
      return true;
    };
    std::string text;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--verbose" || arg == "-v") {
      options.verbose = true;
    } else if (arg == "--parts") {
      if (!value(text) || !parseInt(text, 1, 64, options.parts)) {
        return "--parts needs a number from 1 to 64";
      }
    } else if (arg == "--timeout") {
      if (!value(text) || !parseInt(text, 1, 3600, options.timeout)) {
        return "--timeout needs a number of seconds from 1 to 3600";
      }
    } else if (arg == "--retries") {
      if (!value(text) || !parseInt(text, 0, 100, options.retries)) {
        return "--retries needs a number from 0 to 100";
      }
    } else if (arg == "--md5") {
      if (!value(text) || !isMd5Text(text)) return "--md5 needs 32 hexadecimal digits";
      options.md5 = text;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else {
      positional.push_back(arg);
    }
  }
  // Reached only when no switch failed. With --help the URL and FILE checks are skipped.
  if (options.help) return {};
  if (positional.size() != 2) return "expected URL and FILE";
  options.url = positional[0];
  options.file = positional[1];
  if (options.url.rfind("http://", 0) != 0 && options.url.rfind("https://", 0) != 0) {
    return "the URL must begin with http:// or https://";
  }
  if (options.file.size() < 2) return "the file name is too short";
  return {};
}

}  // namespace kvr::fetch
