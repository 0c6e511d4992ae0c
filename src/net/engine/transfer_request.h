// One HTTP request of the transfer engine (the probe or one part's range) as the transfer thread
// runs it, and what came of it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "net/engine/multipart_engine.h"
#include "net/engine/part_reply.h"

namespace kvr {

// Settings every request of one engine shares.
struct TransferConnection {
  std::string proxy;  // empty: direct
  std::string proxyPort;
  std::string proxyUsername;
  std::string proxyPassword;
  ProxyAuthKind proxyAuth = ProxyAuthKind::None;
  bool http11 = false;  // HTTP/1.0 unless a server asked for an upgrade
  // A connection that moves no byte for this long fails, so that its part can start again.
  std::chrono::seconds lowSpeedTime{60};
  std::chrono::seconds connectTimeout{30};
};

struct TransferRequest {
  std::uint64_t id = 0;
  int part = -1;  // -1: the probe, whose body is never stored
  std::string url;
  bool sendRange = false;  // Range: bytes=shape.from-shape.to
  PartRequestShape shape;  // for a part: what it asks for and how replies are judged
  TransferConnection connection;
};

enum class TransferOutcome {
  kCompleted,      // the reply ended normally; for the probe: its headers arrived
  kFailed,         // connection or protocol error, see errorCode
  kRejected,       // status or range unusable; nothing of the body was stored
  kRangesIgnored,  // the whole resource came in answer to a range of a multi-part transfer
  kChanged,        // the reply is of another version of the resource; nothing was stored
  kWriteFailed,    // the target file refused bytes, see errorText
  kNoFile,         // no target file was attached
  kRefused,        // the request was withdrawn while its bytes arrived
};

struct TransferResult {
  std::uint64_t id = 0;
  int part = -1;
  TransferOutcome outcome = TransferOutcome::kFailed;
  int errorCode = 0;  // socket error number of a failure (10054 reset, 10060 time-out, ...)
  std::string errorText;
  int status = 0;  // HTTP status of the final reply, 0 when none arrived
  std::string reason;
  std::int64_t contentLength = -1;  // Content-Length of the final reply, -1 when absent
  std::string acceptRanges;
  ResourceValidators validators;  // ETag and Last-Modified of the final reply
  std::string location;           // Location header of the last redirect, if any
  std::string effectiveUrl;       // the URL of the final reply (after redirects)
  std::int64_t stored = 0;        // bytes this request stored
};

}  // namespace kvr
