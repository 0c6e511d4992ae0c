// Form encoding of arbitrary text, URL host handling and proxy lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/text.h"
#include "net/http/form_encoding.h"
#include "net/http/system_proxy.h"
#include "net/http/url_host.h"

namespace {

bool isFormSafe(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '*' || c == '-' || c == '.' || c == '_' || c == '+' || c == '%' ||
         c == '=' || c == '&';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // An encoded value holds no separator of its own: nothing but the safe characters and escapes.
  const std::string value = kvr::EncodeFormValue(input);
  for (const char c : value) {
    if (!isFormSafe(c) || c == '=' || c == '&') __builtin_trap();
  }
  const std::string fields = kvr::EncodeFormFields(kvr::splitLines(input));
  for (const char c : fields) {
    if (!isFormSafe(c)) __builtin_trap();
  }

  const std::string host = kvr::GetUrlHost(input);
  const std::string moved = kvr::replaceUrlHost(input, "backup.example");
  if (!host.empty() && kvr::GetUrlHost(moved) != "backup.example") __builtin_trap();

  kvr::SystemProxy proxy;
  kvr::ParseProxyList(input, "Http", proxy);

  if (const auto decoded = kvr::DecodeBase64(input)) {
    if (kvr::DecodeBase64(kvr::EncodeBase64(*decoded)) != *decoded) __builtin_trap();
  }
  return 0;
}
