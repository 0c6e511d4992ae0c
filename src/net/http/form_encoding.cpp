/*
 * Percent-encodes form fields for POST bodies. EncodeFormValue walks the text: spaces become "+"
 * and unreserved ASCII passes through. Any other byte goes to sequenceLength, so a whole valid
 * UTF-8 sequence is encoded at once, a byte that starts none is encoded alone, and an encoded
 * surrogate becomes a numeric reference. EncodeFormFields encodes each name and value and joins
 * the lines.
 */
#include "net/http/form_encoding.h"

#include <cstdint>

#include "base/text.h"

namespace kvr {
namespace {

bool passesUnchanged(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '_';
}

void appendPercent(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

void appendPercentEncoded(std::string& out, std::string_view bytes) {
  for (unsigned char byte : bytes) appendPercent(out, byte);
}

// Length of the well-formed UTF-8 sequence at the start of text (0 when it is not one). Surrogate
// code points (ED A0..BF xx) are reported separately through surrogate.
std::size_t sequenceLength(std::string_view text, std::uint32_t& codePoint, bool& surrogate) {
  // isTail checks the index against text.size(), so a sequence cut off at the end gives 0 instead
  // of reading past it.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto isTail = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  surrogate = false;
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  // Leads C0 and C1 could only make overlong two-byte forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF && isTail(1)) {
    codePoint = ((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && isTail(1) && isTail(2)) {
    codePoint = ((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu);
    if (codePoint < 0x800) return 0;  // overlong
    surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    return 3;
  }
  // F4 is the highest lead allowed; the range check below still rejects F4 90 and above, which lie
  // past U+10FFFF.
  if (lead >= 0xF0 && lead <= 0xF4 && isTail(1) && isTail(2) && isTail(3)) {
    codePoint = ((lead & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
                (byte(3) & 0x3Fu);
    if (codePoint < 0x10000 || codePoint > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

std::string EncodeFormValue(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ') {
      out += '+';
      ++i;
      continue;
    }
    if (passesUnchanged(c)) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::uint32_t codePoint = 0;
    bool surrogate = false;
    const std::size_t length = sequenceLength(text.substr(i), codePoint, surrogate);
    // Example: a lone 0xFF becomes "%FF".
    if (length == 0) {
      // A byte that is not UTF-8 at all: pass it on as the byte it is.
      appendPercent(out, c);
      ++i;
      continue;
    }
    // Example: ED A0 80 decodes to U+D800 and is sent as "%26%2355296%3B".
    if (surrogate) {
      // No UTF-8 form: the numeric reference, encoded like any other text.
      appendPercentEncoded(out, "&#");
      out += std::to_string(codePoint);
      appendPercentEncoded(out, ";");
    } else {
      appendPercentEncoded(out, text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string EncodeFormFields(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      joined += EncodeFormValue(line);
    } else {
      joined += EncodeFormValue(std::string_view(line).substr(0, eq));
      joined += '=';
      joined += EncodeFormValue(std::string_view(line).substr(eq + 1));
    }
    joined += "\r\n";
  }
  // CR and LF inside names and values are percent-encoded, so the only CRLFs here are the
  // separators added above, and replaceAll touches just those.
  std::string trimmed = trimControl(joined);
  if (lines.size() < 2) return trimmed;
  return replaceAll(trimmed, "\r\n", "&");
}

}  // namespace kvr
