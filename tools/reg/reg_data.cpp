/*
 * Converts between the command line's /t and /d text and registry value bytes, and back again for
 * printing. One table, kTypes, serves typeName, which names every listed type, and parseType,
 * which accepts only rows marked settable. parseData builds strings and numbers through the
 * registry data helpers and decodes hexadecimal pairs itself for REG_BINARY. formatData prints
 * strings as text, correctly sized DWORD and QWORD values as 0x hexadecimal, and all other data as
 * byte pairs.
 */
#include "reg_data.h"

#include <array>
#include <charconv>

#include "base/text.h"

namespace kvr::reg {

namespace {

struct TypeName {
  std::uint32_t type;
  std::string_view name;
  bool settable;  // accepted by /t
};

constexpr std::array<TypeName, 9> kTypes{{
    {kRegNone, "REG_NONE", false},
    {kRegSz, "REG_SZ", true},
    {kRegExpandSz, "REG_EXPAND_SZ", true},
    {kRegBinary, "REG_BINARY", true},
    {kRegDword, "REG_DWORD", true},
    {kRegDwordBigEndian, "REG_DWORD_BIG_ENDIAN", false},
    {kRegLink, "REG_LINK", false},
    {kRegMultiSz, "REG_MULTI_SZ", false},
    {kRegQword, "REG_QWORD", true},
}};

// Decimal or "0x" hexadecimal, nothing else around it.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max) {
  int base = 10;
  // The prefix is taken only when digits follow it, so a bare "0x" stays base 10; from_chars stops
  // at 'x', and the end check below rejects it.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  // from_chars for an unsigned type takes no sign or spaces, so "-1" and " 5" fail, and a value
  // that overflows 64 bits gives a non-zero ec.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The max check gives the DWORD range. For example, "0x100000000" is 4294967296, which is above
  // 0xFFFFFFFF, so nullopt is returned.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint64_t littleEndian(const std::vector<std::uint8_t>& data) {
  std::uint64_t value = 0;
  // Reads from the last byte down, so {0x78, 0x56, 0x34, 0x12} becomes 0x12345678.
  for (std::size_t i = data.size(); i-- > 0;) value = (value << 8) | data[i];
  return value;
}

std::string hexNumber(std::uint64_t value) {
  // A 64-bit value needs at most 16 hexadecimal digits, which fits in 20 characters.
  char buffer[20];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  return "0x" + std::string(buffer, result.ptr);
}

}  // namespace

std::string typeName(std::uint32_t type) {
  for (const TypeName& t : kTypes) {
    if (t.type == type) return std::string(t.name);
  }
  return "REG_UNKNOWN(" + std::to_string(type) + ")";
}

std::optional<std::uint32_t> parseType(std::string_view name) {
  for (const TypeName& t : kTypes) {
    if (t.settable && equalsIgnoreCase(name, t.name)) return t.type;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> parseData(std::uint32_t type, std::string_view text) {
  switch (type) {
    case kRegSz:
    case kRegExpandSz:
      if (utf16ToUtf8(utf8ToUtf16(text)) != text) return std::nullopt;  // not UTF-8
      return registryStringData(text);
    case kRegDword:
      if (const auto n = parseNumber(text, 0xFFFFFFFFu)) {
        // The cast keeps every bit, since parseNumber already capped n at 0xFFFFFFFF.
        return registryDwordData(static_cast<std::uint32_t>(*n));
      }
      return std::nullopt;
    case kRegQword:
      if (const auto n = parseNumber(text, UINT64_MAX)) return registryQwordData(*n);
      return std::nullopt;
    case kRegBinary: {
      // Odd lengths are rejected. Empty text gives zero bytes, which is what add stores for
      // REG_BINARY without /d.
      if (text.size() % 2 != 0) return std::nullopt;
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "01AB" becomes {0x01, 0xAB}.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
      }
      return bytes;
    }
    default:
      // Types that /t does not accept, such as REG_MULTI_SZ, end up here.
      return std::nullopt;
  }
}

std::string formatData(const RegistryValue& value) {
  const std::size_t size = value.data.size();
  if (value.type == kRegSz || value.type == kRegExpandSz) return registryStringText(value.data);
  // A DWORD or QWORD with the wrong byte count is not read as a number and falls through to the
  // byte-pair form.
  if ((value.type == kRegDword && size == 4) || (value.type == kRegQword && size == 8)) {
    return hexNumber(littleEndian(value.data));
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::uint8_t byte : value.data) {
    // The high half of each byte comes first, so 0xAB prints as "AB".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace kvr::reg
