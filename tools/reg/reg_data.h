// Registry value types and data as the command line writes them and as the tool prints them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_store.h"

namespace kvr::reg {

// "REG_SZ" and so on; types without a name print as "REG_UNKNOWN(n)".
std::string typeName(std::uint32_t type);

// The types that /t accepts: REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_QWORD (any case).
std::optional<std::uint32_t> parseType(std::string_view name);

// The bytes /d gives for a type: text for strings, a decimal or 0x-hexadecimal number for
// REG_DWORD and REG_QWORD, hexadecimal digit pairs for REG_BINARY. nullopt when it does not fit.
std::optional<std::vector<std::uint8_t>> parseData(std::uint32_t type, std::string_view text);

// Data as the listing shows it: strings as text, numbers as 0x and lower-case hexadecimal,
// everything else as upper-case hexadecimal digit pairs.
std::string formatData(const RegistryValue& value);

}  // namespace kvr::reg
