// Windows trusts the certificate store of the system; there is no bundle file.
#include "net/http/tls_trust.h"

namespace kvr {

std::filesystem::path defaultCaBundle() {
  return {};
}

}  // namespace kvr
