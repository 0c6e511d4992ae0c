// Requests that survive a blocked or failing server: the request goes to the given URL first,
// then to the same URL on each backup host of a named list ("update", "stats") until a reply is
// accepted. A reply is accepted when it is complete, not an HTTP error, not empty and passes the
// check.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace kvr {

class HttpContext;

// Decides whether a reply is acceptable (the text, or the received bytes of a GET stream).
using ReplyCheck = std::function<bool(const std::string& reply)>;

// The default test of a POST reply: no HTML or XML page, and "true" or "success" in it.
bool IsSuccessReply(std::string_view reply);

// On success out is replaced by the accepted body; on failure it is unchanged.
bool AntiBanHttpGetStream(HttpContext& context, const std::string& url, std::string& out,
                          const std::string& listKey, const ReplyCheck& check = {});

// On success, when out is given, it is replaced by the accepted reply text as UTF-16 LE bytes
// without a byte-order mark.
bool AntiBanHttpGetData(HttpContext& context, const std::string& url, const std::string& listKey,
                        std::string* out = nullptr, const ReplyCheck& check = {});

// Synchronous: true once a reply was accepted (by check, else by IsSuccessReply).
// Asynchronous: posts a copy of body on a background thread of the context (which the caller
// never waits for) and returns true at once; check then runs on that thread.
bool AntiBanHttpPostStream(HttpContext& context, const std::string& url, std::string_view body,
                           const std::string& listKey, bool synchronous,
                           const ReplyCheck& check = {});

// The same synchronous post within budget for all of it: each request waits at most a third of
// the budget (and never more than what is left or the context's time-out), so a stalled first
// host leaves the backup hosts their turn; once it is spent no further host is tried.
bool AntiBanHttpPostStreamWithin(HttpContext& context, const std::string& url,
                                 std::string_view body, const std::string& listKey,
                                 std::chrono::milliseconds budget, const ReplyCheck& check = {});

// Form-encodes the name=value lines of text (see EncodeFormFields) and posts them as above.
bool AntiBanHttpPostForm(HttpContext& context, const std::string& url, const std::string& lines,
                         const std::string& listKey, bool synchronous,
                         const ReplyCheck& check = {});

}  // namespace kvr
