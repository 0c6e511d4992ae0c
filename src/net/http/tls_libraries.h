// Start-up step that makes the TLS libraries available to the HTTP client.
#pragma once

namespace kvr {

// Nothing to write here: the HTTP client uses the system's TLS (OpenSSL under libcurl, the
// system's own under WinHTTP), which the system keeps current, so no TLS libraries of our own
// are written out or loaded. Kept so start-up reads as designed.
inline void WriteOutTlsLibraries() {}

}  // namespace kvr
