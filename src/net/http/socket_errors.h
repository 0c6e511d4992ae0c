// Windows socket error numbers, as the request layer reports a failed exchange.
#pragma once

#include <string>

namespace kvr {

inline constexpr int kWsaConnReset = 10054;
inline constexpr int kWsaTimedOut = 10060;
inline constexpr int kWsaConnRefused = 10061;
inline constexpr int kWsaNetUnreachable = 10051;
inline constexpr int kWsaConnAborted = 10053;
inline constexpr int kWsaHostUnreachable = 10065;

// The Windows socket error number of an error the system's sockets reported (errno on POSIX);
// 0 when it is none of the numbers above.
int socketErrorOfOsError(long osError);

// The readable text of a failure number of the system's HTTP client itself (the numbers it
// reports beside the socket ones); empty when the number is not one of those.
std::string clientErrorText(int code);

}  // namespace kvr
