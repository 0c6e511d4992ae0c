// On Windows the system's socket errors already carry the numbers the request layer reports.
#include "net/http/socket_errors.h"
#include "net/http/win32/winhttp_support.h"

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

std::string clientErrorText(int code) {
  // The system's HTTP service numbers its own failures from 12001 on.
  if (code > 12000 && code < 13000) return messageOf(static_cast<DWORD>(code));
  return {};
}

}  // namespace kvr
