#include "offers/rule_file.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/text.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "platform/machine.h"

namespace kvr {

std::optional<std::string> fetchRuleFile(HttpContext& http, Machine& machine,
                                         const std::string& url) {
  std::string lower = toLower(url.substr(0, 8));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return std::nullopt;
  HttpRequest request;
  request.url = url;
  request.timeout = kRuleFileTimeout;
  request.maxReplyBytes = kMaxRuleFileBytes;
  std::string body;
  HttpReply reply = PerformHttpRequest(http, request, body);
  if (!reply.usable()) return std::nullopt;

  // The stored copy is for support; the text evaluated is the one that just arrived.
  std::filesystem::path stored =
      machine.hostPath(machine.tempFolder() + std::string(kRuleFileName));
  if (!stored.empty()) {
    std::error_code error;
    writeFileAtomically(stored, body, error);
  }
  return decodeText(body, static_cast<unsigned>(machine.ansiCodePage()));
}

}  // namespace kvr
