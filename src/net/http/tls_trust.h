// The certificate authorities every HTTPS connection trusts: the system's bundle plus the extra
// bundle of the machine (a test CA, a company CA). Peers and host names are always verified.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace kvr {

class Machine;

// Where the system's HTTP client keeps the CA bundle it trusts by default; empty where it trusts
// a certificate store instead (Windows).
std::filesystem::path defaultCaBundle();

class TlsTrust {
 public:
  // systemBundle empty: the client's default bundle (defaultCaBundle()).
  TlsTrust(const Machine& machine, std::filesystem::path systemBundle);

  // The PEM text of both bundles, or nullptr when the machine has no extra bundle and the
  // system bundle applies as it is. Rebuilt when the extra bundle changes.
  std::shared_ptr<const std::string> combinedBundle();

  // The system bundle in use (for a handle that needs no extra bundle).
  std::filesystem::path systemBundle();

 private:
  const Machine& machine_;
  std::mutex mutex_;
  std::filesystem::path systemBundle_;
  bool systemBundleKnown_ = false;
  std::string cachedKey_;  // extra bundle path, size and time of the cached text
  std::shared_ptr<const std::string> cached_;
};

}  // namespace kvr
