/*
 * Form-encodes the Base64 payload of a statistics insert one byte at a time and puts the field
 * name "data=" in front of it.
 */
#include "stats_form_encoding.h"

namespace kvr {
namespace {

bool staysAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '@':
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string EncodeStatsFormValue(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // Three output bytes is the most any input byte can take, so one reservation covers the whole
  // result.
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    // The cast keeps bytes above 127 positive, so the shift below yields 8 to 15 rather than a
    // sign-extended index.
    const auto byte = static_cast<unsigned char>(c);
    if (staysAsIs(byte)) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      // The high half of the byte comes first, then the low half: a newline (byte 10) becomes
      // "%0a".
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

std::string StatsInsertBody(std::string_view base64Payload) {
  return "data=" + EncodeStatsFormValue(base64Payload);
}

}  // namespace kvr
