/*
 * Sends each request to the given URL and, when its reply is not accepted, repeats it with the
 * host replaced by each host that backupHostsOf(context) lists for listKey, stopping at the first
 * accepted reply. GETs accept any usable non-empty reply unless a check is given, while POSTs fall
 * back to IsSuccessReply. AntiBanHttpPostForm encodes its lines and hands them to
 * AntiBanHttpPostStream, which can rerun itself synchronously on a background thread of the
 * context. AntiBanHttpPostStreamWithin shares one deadline among all the hosts it tries.
 */
#include "net/hosts/antiban.h"

#include <algorithm>

#include <vector>

#include "base/text.h"
#include "net/hosts/backup_hosts.h"
#include "net/http/form_encoding.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "net/http/url_host.h"

namespace kvr {
namespace {

// The same URL on each backup host of listKey, in list order.
std::vector<std::string> backupUrls(HttpContext& context, const std::string& url,
                                    const std::string& listKey) {
  // The host list is asked for on every call, with type 0 and noCache false, so a fresh disk cache
  // is used when there is one.
  std::vector<std::string> urls;
  for (const std::string& host : backupHostsOf(context).GetBakBaseUrlList(0, listKey, false)) {
    urls.push_back(replaceUrlHost(url, host));
  }
  return urls;
}

bool accepted(const std::string& reply, bool usable, const ReplyCheck& check) {
  // check is never called on an empty or unusable reply; with no check set, any usable non-empty
  // reply is accepted.
  return usable && !reply.empty() && (!check || check(reply));
}

}  // namespace

bool IsSuccessReply(std::string_view reply) {
  const std::string lower = toLower(reply);
  // Lower-casing first lets "<HTML" and "SUCCESS" match as well; a page is rejected before the
  // keyword test, e.g. "<html>success</html>" gives false while "{\"ok\":true}" gives true.
  if (lower.find("<html") != std::string::npos || lower.find("<?xml") != std::string::npos) {
    return false;
  }
  return lower.find("true") != std::string::npos || lower.find("success") != std::string::npos;
}

bool AntiBanHttpGetStream(HttpContext& context, const std::string& url, std::string& out,
                          const std::string& listKey, const ReplyCheck& check) {
  const auto timeout = context.settings().requestTimeout;
  std::string body;
  bool usable = HttpGetStream(context, url, body, timeout);
  context.log("AntiBanHttpGetStream get ret:" + url);
  // The backup list is fetched only when the first reply fails.
  if (!accepted(body, usable, check)) {
    // Cleared so that a usable first reply rejected by check cannot count as success when the
    // backup list is empty.
    usable = false;
    for (const std::string& backup : backupUrls(context, url, listKey)) {
      body.clear();
      usable = HttpGetStream(context, backup, body, timeout);
      context.log("AntiBanHttpGetStream use bak " + backup +
                  " get ret:" + std::to_string(body.size()));
      if (accepted(body, usable, check)) break;
      // Reset after each rejected backup so that leaving the loop without a break returns false;
      // only a break keeps usable true.
      usable = false;
    }
  }
  if (!usable) return false;
  // out is written only here, so on failure the caller's string keeps its old contents.
  out = std::move(body);
  return true;
}

bool AntiBanHttpGetData(HttpContext& context, const std::string& url, const std::string& listKey,
                        std::string* out, const ReplyCheck& check) {
  const auto timeout = context.settings().requestTimeout;
  std::string text;
  bool usable = HttpGetStream(context, url, text, timeout);
  context.log("AntiBanHttpGetData get ret:" + url);
  if (!accepted(text, usable, check)) {
    usable = false;
    for (const std::string& backup : backupUrls(context, url, listKey)) {
      text.clear();
      usable = HttpGetStream(context, backup, text, timeout);
      context.log("AntiBanHttpGetData use bak " + backup + " get ret:" + text);
      if (accepted(text, usable, check)) break;
      usable = false;
    }
  }
  if (!usable) return false;
  // The conversion comes after acceptance, so check sees the received text; with out null only the
  // result flag is reported.
  if (out) *out = encodeUtf16Le(text);
  return true;
}

bool AntiBanHttpPostStream(HttpContext& context, const std::string& url, std::string_view body,
                           const std::string& listKey, bool synchronous, const ReplyCheck& check) {
  if (!synchronous) {
    // Without a thread the post is dropped like a failed one.
    context.runInBackground([&context, url, body = std::string(body), listKey, check] {
      AntiBanHttpPostStream(context, url, body, listKey, true, check);
    });
    // True here means only that the post was handed off; its outcome is never reported to the
    // caller.
    return true;
  }
  const auto timeout = context.settings().requestTimeout;
  // Unlike the GET functions, an empty check becomes IsSuccessReply, so a POST reply must contain
  // a success keyword.
  const ReplyCheck test = check ? check : ReplyCheck(IsSuccessReply);
  const auto passes = [&test](const std::string& reply, bool usable) {
    return usable && !reply.empty() && test(reply);
  };
  std::string reply;
  bool usable = HttpPostStream(context, url, body, reply, timeout);
  context.log("AntiBanHttpPostStream post " + url + " ret:" + reply);
  if (passes(reply, usable)) return true;
  for (const std::string& backup : backupUrls(context, url, listKey)) {
    reply.clear();
    usable = HttpPostStream(context, backup, body, reply, timeout);
    context.log("AntiBanHttpPostStream use bak " + backup + " post ret:" + reply);
    if (passes(reply, usable)) return true;
  }
  return false;
}

bool AntiBanHttpPostStreamWithin(HttpContext& context, const std::string& url,
                                 std::string_view body, const std::string& listKey,
                                 std::chrono::milliseconds budget, const ReplyCheck& check) {
  using std::chrono::milliseconds;
  const auto deadline = std::chrono::steady_clock::now() + budget;
  // With a 9000 ms budget and a 5000 ms time-out the share is 3000 ms, so a first host that stalls
  // fully still leaves 6000 ms for backups.
  const milliseconds share = std::min(context.settings().requestTimeout, budget / 3);
  const auto timeLeft = [deadline, share] {
    const auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    // Evaluated before each request, so the last request only gets what remains, e.g. 1200 ms left
    // gives a 1200 ms wait.
    return std::min(left, share);
  };
  const ReplyCheck test = check ? check : ReplyCheck(IsSuccessReply);
  const auto passes = [&test](const std::string& reply, bool usable) {
    return usable && !reply.empty() && test(reply);
  };
  std::string reply;
  bool usable = HttpPostStream(context, url, body, reply, timeLeft());
  context.log("AntiBanHttpPostStream post " + url + " ret:" + reply);
  if (passes(reply, usable)) return true;
  for (const std::string& backup : backupUrls(context, url, listKey)) {
    const milliseconds left = timeLeft();
    // Checked before each backup but not before the first host; once the deadline has passed the
    // remaining hosts are skipped.
    if (left <= milliseconds::zero()) {
      context.log("AntiBanHttpPostStream out of time before " + backup);
      return false;
    }
    reply.clear();
    usable = HttpPostStream(context, backup, body, reply, left);
    context.log("AntiBanHttpPostStream use bak " + backup + " post ret:" + reply);
    if (passes(reply, usable)) return true;
  }
  return false;
}

bool AntiBanHttpPostForm(HttpContext& context, const std::string& url, const std::string& lines,
                         const std::string& listKey, bool synchronous, const ReplyCheck& check) {
  std::string body = EncodeFormFields(splitLines(lines));
  // Sent as single-byte text; the encoding leaves nothing above 127, but be sure of it.
  for (char& c : body) {
    // One byte is replaced by one, so the body keeps its length.
    if (static_cast<unsigned char>(c) > 127) c = '?';
  }
  return AntiBanHttpPostStream(context, url, body, listKey, synchronous, check);
}

}  // namespace kvr
