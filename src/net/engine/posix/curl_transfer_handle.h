// How the transfer engine's libcurl handle is set up for one request: the shared connection
// settings of the request layer (hosts map, trusted CAs, direct connection, http/https only),
// then exactly the engine's own headers, protocol version, range and proxy.
#pragma once

#include "net/engine/transfer_request.h"
#include "net/http/curl_easy.h"

namespace kvr {

class HttpContext;

// Sets up easy for request. Its write and header callbacks are the caller's.
void SetUpTransferHandle(CurlEasy& easy, HttpContext& context, const TransferRequest& request);

}  // namespace kvr
