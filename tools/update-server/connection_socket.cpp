/*
 * Finds and acts on the raw descriptor of one connection. findConnectionSocket returns the TLS
 * descriptor when it is known. Otherwise it scans this process's descriptors under /proc/self/fd
 * and picks the first whose local and peer addresses, printed numerically, equal the reported
 * ends. resetConnection and waitForPeerToLeave then work on that descriptor for the reset and
 * stall faults.
 */
#include "connection_socket.h"

#include <dirent.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace kvr::update_server {
namespace {

bool sameEnd(const sockaddr_storage& address, socklen_t length, const std::string& host, int port) {
  char hostText[NI_MAXHOST];
  char portText[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, hostText, sizeof hostText,
                  portText, sizeof portText, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return false;
  }
  return host == hostText && port == std::atoi(portText);
}

bool matches(int fd, const ConnectionEnds& ends) {
  sockaddr_storage local{};
  socklen_t localLength = sizeof local;
  sockaddr_storage remote{};
  socklen_t remoteLength = sizeof remote;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) return false;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) return false;
  return sameEnd(local, localLength, ends.localAddress, ends.localPort) &&
         sameEnd(remote, remoteLength, ends.remoteAddress, ends.remotePort);
}

}  // namespace

int findConnectionSocket(const ConnectionEnds& ends) {
  if (ends.tlsSocket >= 0) return ends.tlsSocket;
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", any other non-numeric name, and the descriptor that the directory
    // listing itself holds open.
    if (end == entry->d_name || *end != '\0' || fd == dirfd(folder)) continue;
    if (matches(static_cast<int>(fd), ends)) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(folder);
  return found;
}

void resetConnection(int socket) {
  // Bytes still queued would be thrown away by the reset; let the peer take them first.
  for (int wait = 0; wait < 1000; ++wait) {
    int queued = 0;
    if (ioctl(socket, SIOCOUTQ, &queued) != 0 || queued == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Linger switched on with a zero timeout makes the close discard any unsent data and send RST
  // instead of FIN.
  const linger abortive{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  // Replacing the descriptor closes the connection, which sends the reset.
  const int placeholder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (placeholder < 0) {
    ::shutdown(socket, SHUT_RDWR);
    return;
  }
  // dup2 closes the connection and makes the same number refer to the fresh socket in one step.
  dup2(placeholder, socket);
  close(placeholder);
}

void waitForPeerToLeave(int socket, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watch{socket, POLLRDHUP, 0};
    // Polls in 200 ms slices so the deadline is checked even while the peer stays silent; an EINTR
    // just loops again.
    const int ready = poll(&watch, 1, 200);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) return;
  }
}

}  // namespace kvr::update_server
