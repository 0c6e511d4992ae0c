/*
 * Turns the header lines and body chunks that an HTTP client feeds it into one TransferResult.
 * Each status line resets the per-reply header fields. The first body chunk, or finish() when
 * there is no body, calls judge() once, which hands the final headers and the part's shape to
 * JudgePartReply. body() then writes chunks through the PartStore and records the first reason to
 * stop in stoppedWith_. finish() and fail() both build on base(), and a recorded stop outcome wins
 * over whatever the client reports afterwards.
 */
#include "net/engine/reply_receiver.h"

#include <charconv>

#include "base/text.h"
#include "net/engine/part_store.h"

namespace kvr {
namespace {

// Returns -1 for anything that is not wholly a non-negative number after trimming: "42" gives 42,
// "42x" gives -1 (trailing text), "-5" gives -1, and a value too large for int64 gives -1 because
// from_chars reports it as out of range.
std::int64_t headerNumber(std::string_view text) {
  text = trimControlView(text);
  std::int64_t value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return -1;
  return value;
}

}  // namespace

ReplyReceiver::ReplyReceiver(TransferRequest request, PartStore& store)
    : request_(std::move(request)), store_(store) {}

void ReplyReceiver::headerLine(std::string_view line) {
  line = trimControlView(line);
  // Interim and redirect replies each bring their own status line, so every "HTTP/" line starts a
  // fresh reply through startReply.
  if (line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 206 Partial Content": the code follows the first blank, the reason the second.
    const std::size_t first = line.find(' ');
    // For "HTTP/1.1 206 Partial Content", rest is "206 Partial Content", second is 3, code is
    // "206" and the reason is "Partial Content". For "HTTP/1.1 200", second is npos, so code is
    // "200" and the reason is empty.
    std::string_view rest =
        first == std::string_view::npos ? std::string_view() : line.substr(first + 1);
    const std::size_t second = rest.find(' ');
    const std::string_view code = rest.substr(0, second);
    int status = 0;
    const auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), status);
    // A code that is not wholly digits, such as "20x", makes the status 0, the same as no status
    // at all.
    if (error != std::errc() || end != code.data() + code.size()) status = 0;
    startReply(status,
               second == std::string_view::npos ? std::string_view() : rest.substr(second + 1));
    return;
  }
  const std::size_t colon = line.find(':');
  // Lines without a colon, such as the blank line that ends a header block, are ignored.
  if (colon == std::string_view::npos) return;
  header(trimControlView(line.substr(0, colon)), trimControlView(line.substr(colon + 1)));
}

void ReplyReceiver::startReply(int status, std::string_view reason) {
  status_ = status;
  reason_ = std::string(reason);
  contentRange_.reset();
  contentLength_ = -1;
  acceptRanges_.clear();
  // location_ is deliberately not cleared, so a redirect's Location survives into the final
  // reply's result.
  validators_ = {};
}

void ReplyReceiver::header(std::string_view name, std::string_view value) {
  value = trimControlView(value);
  if (equalsIgnoreCase(name, "Content-Range")) {
    contentRange_ = std::string(value);
  } else if (equalsIgnoreCase(name, "Content-Length")) {
    contentLength_ = headerNumber(value);
  } else if (equalsIgnoreCase(name, "Accept-Ranges")) {
    acceptRanges_ = std::string(value);
  } else if (equalsIgnoreCase(name, "ETag")) {
    if (IsKeepableValidator(value)) validators_.etag = std::string(value);
  } else if (equalsIgnoreCase(name, "Last-Modified")) {
    if (IsKeepableValidator(value)) validators_.lastModified = std::string(value);
  } else if (equalsIgnoreCase(name, "Location")) {
    location_ = std::string(value);
  }
}

void ReplyReceiver::judge() {
  // Runs once per receiver, on the first body chunk or in finish(), after the final reply's
  // headers are in.
  if (judged_) return;
  judged_ = true;
  // The probe gets no verdict, and verdict_ keeps its kReject default, which the probe paths never
  // read.
  if (request_.part < 0) return;
  PartReplyHeaders reply;
  reply.status = status_;
  if (contentRange_) reply.contentRange = *contentRange_;
  reply.contentLength = contentLength_;
  reply.validators = validators_;
  verdict_ = JudgePartReply(request_.shape, reply);
}

// Always returns false, so a caller can write "return stop(...)" to both record the outcome and
// tell the client to end the exchange.
bool ReplyReceiver::stop(TransferOutcome outcome) {
  stoppedWith_ = outcome;
  return false;
}

bool ReplyReceiver::body(std::string_view data) {
  // Once stopped, later chunks are refused too, and the first recorded outcome stays.
  if (stoppedWith_) return false;
  judge();
  // The probe ends the exchange at its first body byte, reporting kCompleted because its headers
  // already arrived.
  if (request_.part < 0) return stop(TransferOutcome::kCompleted);

  // Offset within the resource: with shape.from 1000 and 300 bytes already stored, the next chunk
  // goes to 1300.
  std::int64_t offset = request_.shape.from + received_;
  switch (verdict_) {
    case ReplyVerdict::kReject:
      return stop(TransferOutcome::kRejected);
    case ReplyVerdict::kRangesIgnored:
      return stop(TransferOutcome::kRangesIgnored);
    case ReplyVerdict::kChanged:
      return stop(TransferOutcome::kChanged);
    case ReplyVerdict::kStoreFromStart:
      // The part is restarted in the store only on the first chunk; if the store refuses, nothing
      // is written and the exchange ends as kRefused.
      if (received_ == 0 && !store_.restartPart(request_.part, request_.id)) {
        return stop(TransferOutcome::kRefused);
      }
      // Here the offset counts from 0 rather than shape.from: with 300 bytes stored, the next
      // chunk goes to 300.
      offset = received_;
      break;
    case ReplyVerdict::kStore:
      break;
  }

  std::size_t stored = 0;
  std::error_code error;
  const PartStore::WriteResult result =
      store_.write(request_.part, request_.id, offset, data, stored, error);
  // Bytes the store accepted are counted even when the write then ends the exchange, so the
  // result's stored reflects a partial write.
  received_ += static_cast<std::int64_t>(stored);
  switch (result) {
    case PartStore::WriteResult::kStored:
      return true;
    case PartStore::WriteResult::kPartFull:
      // A full part ends the exchange as a success, even if the server still had more to send.
      return stop(TransferOutcome::kCompleted);
    case PartStore::WriteResult::kRefused:
      return stop(TransferOutcome::kRefused);
    case PartStore::WriteResult::kNoFile:
      return stop(TransferOutcome::kNoFile);
    case PartStore::WriteResult::kFailed:
      writeError_ = error.message();
      return stop(TransferOutcome::kWriteFailed);
  }
  // Reached only for a WriteResult value that none of the cases above names.
  return stop(TransferOutcome::kFailed);
}

TransferResult ReplyReceiver::base() const {
  TransferResult result;
  result.id = request_.id;
  result.part = request_.part;
  result.status = status_;
  result.reason = reason_;
  result.contentLength = contentLength_;
  result.acceptRanges = acceptRanges_;
  result.validators = validators_;
  result.location = location_;
  result.stored = received_;
  // Without a stop, the outcome keeps TransferResult's default; finish() and fail() then overwrite
  // it.
  if (stoppedWith_) {
    result.outcome = *stoppedWith_;
    result.errorText = writeError_;
  }
  return result;
}

TransferResult ReplyReceiver::finish(int shortBodyError) {
  TransferResult result = base();
  // A reply the receiver already stopped keeps its recorded outcome, for example the probe's
  // kCompleted after its first byte.
  if (stoppedWith_) return result;
  // A reply without a body is judged now.
  judge();
  result.outcome = TransferOutcome::kCompleted;
  if (request_.part < 0) return result;
  switch (verdict_) {
    case ReplyVerdict::kReject:
      result.outcome = TransferOutcome::kRejected;
      break;
    case ReplyVerdict::kRangesIgnored:
      result.outcome = TransferOutcome::kRangesIgnored;
      break;
    case ReplyVerdict::kChanged:
      result.outcome = TransferOutcome::kChanged;
      break;
    case ReplyVerdict::kStore:
    case ReplyVerdict::kStoreFromStart:
      // Every byte of the body was stored; a body that ended before its own announced length
      // is a broken exchange, never a complete one.
      if (contentLength_ >= 0 && received_ < contentLength_) {
        result.outcome = TransferOutcome::kFailed;
        result.errorCode = shortBodyError;
        result.errorText = "the reply ended after " + std::to_string(received_) + " of its " +
                           std::to_string(contentLength_) + " bytes";
      }
      break;
  }
  return result;
}

TransferResult ReplyReceiver::fail(int errorCode, std::string errorText) {
  TransferResult result = base();
  // After the receiver ended the exchange, the client typically reports a write error; the
  // recorded outcome is returned instead of that error.
  if (stoppedWith_) return result;
  result.outcome = TransferOutcome::kFailed;
  result.errorCode = errorCode;
  result.errorText = std::move(errorText);
  return result;
}

}  // namespace kvr
