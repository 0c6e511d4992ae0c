// What one request of the transfer engine makes of its reply, whichever HTTP client carries it:
// the reply's headers as they arrive (a new status line starts them afresh: redirects, interim
// replies), the verdict on where its body may go, the body handed to the part store as it comes,
// and the result the engine hears. The system's client only feeds it and says how the exchange
// ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/engine/transfer_request.h"

namespace kvr {

class PartStore;

class ReplyReceiver {
 public:
  ReplyReceiver(TransferRequest request, PartStore& store);

  const TransferRequest& request() const { return request_; }

  // One raw header line as the client hands it ("HTTP/1.1 206 Partial Content", "Name: value").
  void headerLine(std::string_view line);
  // A new reply starts with its status; every header of the one before is forgotten.
  void startReply(int status, std::string_view reason);
  void header(std::string_view name, std::string_view value);

  // Bytes of the body as they arrive; false when the exchange must end now (the outcome is
  // kept for finish()). The probe ends at its first byte: it wants the headers only.
  bool body(std::string_view data);
  // True once the receiver has ended the exchange itself.
  bool stopped() const { return stoppedWith_.has_value(); }

  // The exchange ended normally (the client saw the end of the body). A body cut short of its
  // own announced length fails with shortBodyError.
  TransferResult finish(int shortBodyError);
  // The exchange broke; unless the receiver stopped it itself, the result is that failure.
  TransferResult fail(int errorCode, std::string errorText);

  int status() const { return status_; }
  std::int64_t received() const { return received_; }

 private:
  void judge();
  bool stop(TransferOutcome outcome);
  TransferResult base() const;

  TransferRequest request_;
  PartStore& store_;

  int status_ = 0;
  std::string reason_;
  std::optional<std::string> contentRange_;
  std::int64_t contentLength_ = -1;
  std::string acceptRanges_;
  ResourceValidators validators_;
  std::string location_;

  bool judged_ = false;
  ReplyVerdict verdict_ = ReplyVerdict::kReject;
  std::optional<TransferOutcome> stoppedWith_;
  std::int64_t received_ = 0;  // body bytes of this reply stored
  std::string writeError_;
};

}  // namespace kvr
