// Direct work on the socket of the connection that carries a request: the HTTP library hides
// it, but the reset and stall faults need it.
#pragma once

#include <chrono>
#include <string>

namespace kvr::update_server {

// Identifies a connection by its two ends, as the HTTP library reports them.
struct ConnectionEnds {
  std::string localAddress;
  int localPort = -1;
  std::string remoteAddress;
  int remotePort = -1;
  int tlsSocket = -1;  // known directly for TLS connections
};

// The descriptor of the connection in this process, or -1.
int findConnectionSocket(const ConnectionEnds& ends);

// Waits (a few seconds at most) until the peer has taken every byte already written, then
// closes the connection with a TCP reset. The descriptor number stays valid (it then refers to
// an unconnected socket), so the library's own later close does no harm.
void resetConnection(int socket);

// Keeps the connection open without sending until the peer closes it or `limit` passes.
void waitForPeerToLeave(int socket, std::chrono::seconds limit);

}  // namespace kvr::update_server
