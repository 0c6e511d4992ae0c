// On Windows the system's socket errors already carry the numbers the request layer reports.
#include "net/http/socket_errors.h"

namespace kvr {

int socketErrorOfOsError(long osError) {
  switch (osError) {
    case kWsaConnReset:
    case kWsaTimedOut:
    case kWsaConnRefused:
    case kWsaNetUnreachable:
    case kWsaConnAborted:
    case kWsaHostUnreachable:
      return static_cast<int>(osError);
    default:
      return 0;
  }
}

}  // namespace kvr
