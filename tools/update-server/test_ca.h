// A throw-away certificate authority for tests and demos: a CA certificate and a server
// certificate for localhost, 127.0.0.1, 127.0.0.2, ::1 and any further host names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kvr::update_server {

// Writes ca.pem, ca.key, server.pem and server.key into `folder` (created if needed).
// Returns an error message, or empty on success.
std::string makeTestCa(const std::filesystem::path& folder,
                       const std::vector<std::string>& extraHosts);

}  // namespace kvr::update_server
