// A throw-away certificate authority for TLS tests, made at test time.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvr::test {

struct TestCa {
  std::filesystem::path caCertificate;
  std::filesystem::path serverCertificate;
  std::filesystem::path serverKey;
};

// A CA and a server certificate for localhost, 127.0.0.1, 127.0.0.2, ::1 and `hosts`, written
// into `folder` by kvr-update-server --make-test-ca. Throws std::runtime_error on failure.
TestCa makeTestCa(const std::filesystem::path& folder, const std::vector<std::string>& hosts = {});

}  // namespace kvr::test
