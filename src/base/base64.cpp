/*
 * Encodes and decodes Base64. Encoding packs three bytes into four alphabet characters. Decoding
 * feeds six bits per character into an accumulator and emits a byte whenever eight have gathered.
 * A reverse table built at compile time maps each byte to its alphabet index or -1.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

namespace kvr {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeReverse() {
  std::array<std::int8_t, 256> table{};
  // Every byte outside the alphabet, "=" included, maps to -1 so the decoder can reject it.
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = std::int8_t(i);
  return table;
}
constexpr auto kReverse = makeReverse();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                            (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                            std::uint8_t(bytes[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  // One or two bytes remain. For example, 4 input bytes give one full group and rest 1, encoded as
  // two characters plus "==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t accumulator = 0;
  int bits = 0;
  std::size_t symbols = 0;
  std::size_t fill = 0;
  for (const char c : text) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    if (c == '=') {
      ++fill;
      continue;
    }
    const int value = kReverse[static_cast<unsigned char>(c)];
    if (value < 0 || fill > 0) return std::nullopt;  // a foreign character or data after "="
    ++symbols;
    accumulator = (accumulator << 6) | std::uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((accumulator >> bits) & 0xFF);
    }
  }
  // One leftover symbol holds only six bits, too few for a byte, so "QUJDR" fails. At most two
  // fill characters are allowed, and when any are present the symbols plus fill must end on a
  // group of four: "QQ==" passes but "QQ=" fails. Without fill, "QQ" still decodes to one byte.
  if (symbols % 4 == 1 || fill > 2) return std::nullopt;
  if (fill > 0 && (symbols + fill) % 4 != 0) return std::nullopt;
  return out;
}

}  // namespace kvr
