// Windows socket error numbers, as the request layer reports a failed exchange.
#pragma once

namespace kvr {

inline constexpr int kWsaConnReset = 10054;
inline constexpr int kWsaTimedOut = 10060;
inline constexpr int kWsaConnRefused = 10061;

}  // namespace kvr
