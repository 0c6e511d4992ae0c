// Hive names and value encodings shared by every store and its users.
#include "platform/registry_store.h"

#include <array>

#include "base/text.h"

namespace kvr {

namespace {

struct HiveName {
  RegistryHive hive;
  std::string_view longName;
  std::string_view shortName;
};

// Both lookups scan these four entries; a hive not listed gives an empty name, and an unknown name
// gives nullopt.
constexpr std::array<HiveName, 4> kHiveNames{{
    {RegistryHive::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegistryHive::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegistryHive::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegistryHive::Users, "HKEY_USERS", "HKU"},
}};

// Byte i holds bits 8i to 8i+7, so (0x12345678, 4) gives 78 56 34 12.
std::vector<std::uint8_t> littleEndian(std::uint64_t value, int bytes) {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
  for (int i = 0; i < bytes; ++i) data[static_cast<std::size_t>(i)] = (value >> (8 * i)) & 0xFF;
  return data;
}

}  // namespace

std::string_view registryHiveName(RegistryHive hive) {
  for (const HiveName& h : kHiveNames) {
    if (h.hive == hive) return h.longName;
  }
  return {};
}

std::optional<RegistryHive> parseRegistryHive(std::string_view name) {
  for (const HiveName& h : kHiveNames) {
    if (equalsIgnoreCase(name, h.longName) || equalsIgnoreCase(name, h.shortName)) return h.hive;
  }
  return std::nullopt;
}

std::vector<std::uint8_t> registryStringData(std::string_view text) {
  const std::string bytes = encodeUtf16Le(text);
  std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
  // The two zero bytes form the UTF-16 terminator: "A" becomes 41 00 00 00.
  data.push_back(0);
  data.push_back(0);
  return data;
}

std::vector<std::uint8_t> registryDwordData(std::uint32_t value) {
  return littleEndian(value, 4);
}

std::vector<std::uint8_t> registryQwordData(std::uint64_t value) {
  return littleEndian(value, 8);
}

std::string registryStringText(std::span<const std::uint8_t> data) {
  std::u16string units;
  units.reserve(data.size() / 2);
  // The bound i + 1 < size drops an odd last byte; each unit takes its low byte first, and the
  // first zero unit ends the text.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    units += unit;
  }
  return utf16ToUtf8(units);
}

}  // namespace kvr
