/*
 * Decides which CA certificates the HTTP client trusts: the system bundle, found lazily through
 * defaultCaBundle when not given, plus the machine's extra bundle. combinedBundle joins the two
 * and caches the result under a key built from the extra file's path, size and write time, so the
 * files are reread only when that key changes.
 */
#include "net/http/tls_trust.h"

#include "base/atomic_file.h"
#include "platform/machine.h"

namespace kvr {
namespace {

constexpr std::size_t kMaxBundleBytes = 8 * 1024 * 1024;

// An empty key means the file's size or time could not be read; combinedBundle then falls back to
// the system bundle alone.
std::string fileKey(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return {};
  const auto time = std::filesystem::last_write_time(path, error);
  if (error) return {};
  return path.string() + "|" + std::to_string(size) + "|" +
         std::to_string(time.time_since_epoch().count());
}

}  // namespace

TlsTrust::TlsTrust(const Machine& machine, std::filesystem::path systemBundle)
    : machine_(machine),
      systemBundle_(std::move(systemBundle)),
      systemBundleKnown_(!systemBundle_.empty()) {}

std::filesystem::path TlsTrust::systemBundle() {
  std::lock_guard lock(mutex_);
  if (!systemBundleKnown_) {
    systemBundle_ = defaultCaBundle();
    systemBundleKnown_ = true;
  }
  return systemBundle_;
}

std::shared_ptr<const std::string> TlsTrust::combinedBundle() {
  const std::filesystem::path extra = machine_.extraCaBundle();
  if (extra.empty()) return nullptr;
  const std::string key = fileKey(extra);
  if (key.empty()) return nullptr;  // no such file: the system bundle alone
  const std::filesystem::path system = systemBundle();
  std::lock_guard lock(mutex_);
  // A repeated key returns the earlier result, including a null one from an unusable file.
  if (key == cachedKey_) return cached_;
  const auto extraPem = readFileLimited(extra, kMaxBundleBytes);
  if (!extraPem || extraPem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    // An unreadable or foreign file must not take the system's trust away.
    cached_ = nullptr;
  } else {
    std::string pem;
    if (!system.empty()) pem = readFileLimited(system, kMaxBundleBytes).value_or(std::string());
    // The newline keeps the extra bundle's first line from joining the system bundle's last line
    // when that bundle lacks a final newline.
    pem += "\n";
    pem += *extraPem;
    cached_ = std::make_shared<const std::string>(std::move(pem));
  }
  cachedKey_ = key;
  return cached_;
}

}  // namespace kvr
