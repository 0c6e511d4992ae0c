// The socket errors of POSIX systems by their Windows numbers.
#include <cerrno>

#include "net/http/socket_errors.h"

namespace kvr {

int socketErrorOfOsError(long osError) {
  switch (osError) {
    case ECONNRESET:
    case EPIPE:
      return kWsaConnReset;
    case ETIMEDOUT:
      return kWsaTimedOut;
    case ECONNREFUSED:
      return kWsaConnRefused;
    case ENETUNREACH:
      return kWsaNetUnreachable;
    case EHOSTUNREACH:
      return kWsaHostUnreachable;
    case ECONNABORTED:
      return kWsaConnAborted;
    default:
      return 0;
  }
}

}  // namespace kvr
