/*
 * Converts text between UTF-8, UTF-16 and UTF-32, decodes text files by their byte-order mark or
 * an ANSI code page, and offers case, line, trimming, number and replacement helpers on UTF-8
 * strings. Every decoding path goes through nextUtf8 or utf16UnitsToUtf8, and every encoding path
 * ends in appendUtf8. Together these turn any malformed sequence, lone surrogate or out-of-range
 * value into U+FFFD instead of failing. Code-page decoding and non-ASCII case mapping come from
 * base/system_text. ASCII bytes take direct paths that need no system call.
 */
#include "base/text.h"

#include <array>
#include <charconv>
#include <string>

#include "base/system_text.h"

namespace kvr {
namespace {

// Picks the sequence length by range. For example, U+00E9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6) = C3 and then 0x80|(0xE9&0x3F) = A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementChar;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character at pos and moves pos past it. A malformed sequence (bad lead byte,
// missing continuation, overlong form, surrogate, beyond U+10FFFF) yields U+FFFD and consumes
// only the bytes that belonged to it, so decoding resynchronises on the next lead byte.
char32_t nextUtf8(std::string_view s, std::size_t& pos) {
  // The cast to unsigned char keeps bytes of 0x80 and above from comparing as negative where char
  // is signed.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Callers call this only while pos < s.size(), so the lead byte always exists.
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra;
  char32_t c;
  char32_t min;
  // Lead bytes C0 and C1 are left out because they could only start an overlong two-byte form.
  // Leads above F4 are left out because they would start a value beyond U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacementChar;
  }
  std::size_t i = pos + 1;
  // When a continuation byte is missing, pos stops at the byte that broke the sequence, so that
  // byte is decoded next. For example, E2 41 gives U+FFFD and then 'A'.
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= s.size() || (byte(i) & 0xC0) != 0x80) {
      pos = i;
      return kReplacementChar;
    }
    c = (c << 6) | (byte(i) & 0x3F);
  }
  pos = i;
  // The checks come after the sequence is consumed, so an overlong form such as E0 80 80 (value 0,
  // below 0x800) or F4 90 80 80 (0x110000) yields one U+FFFD for all of its bytes.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacementChar;
  return c;
}

template <typename Unit>
std::string utf16UnitsToUtf8(std::size_t count, Unit unitAt) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char32_t c = unitAt(i);
    // Only a high surrogate followed by a low one is joined. For example, D83D DE00 gives 0x10000
    // + (0x3D<<10) + 0x200 = U+1F600. An unpaired unit is passed on alone, and the following unit
    // is read on its own turn.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
      const char32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    appendUtf8(out, c);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

std::string decodeUtf16(std::string_view bytes, bool littleEndian) {
  // A trailing odd byte cannot form a unit, so it adds one U+FFFD after the decoded text.
  const std::size_t units = bytes.size() / 2;
  std::string out = utf16UnitsToUtf8(units, [&](std::size_t i) {
    const auto b0 = static_cast<unsigned char>(bytes[2 * i]);
    const auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    return static_cast<char32_t>(littleEndian ? (b0 | (b1 << 8)) : ((b0 << 8) | b1));
  });
  if (bytes.size() % 2 != 0) appendUtf8(out, kReplacementChar);
  return out;
}

template <typename MapChar>
std::string mapCase(std::string_view text, char asciiFrom, char asciiTo, MapChar mapChar) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char ch = text[pos];
    if (static_cast<unsigned char>(ch) < 0x80) {
      // XOR with 0x20 flips ASCII case within the given letter range, as in 'a' (0x61) to 'A'
      // (0x41). Other ASCII bytes pass unchanged.
      out += (ch >= asciiFrom && ch <= asciiTo) ? static_cast<char>(ch ^ 0x20) : ch;
      ++pos;
      continue;
    }
    // nextUtf8 advances pos past the whole sequence. A malformed sequence arrives as U+FFFD, and
    // the case mapping leaves that character as it is.
    appendUtf8(out, mapChar(nextUtf8(text, pos)));
  }
  return out;
}

// Trims the space and every control byte up to 32. UTF-8 bytes of 0x80 and above are never
// trimmed.
bool isTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = nextUtf8(text, pos);
    // Splits a character outside the BMP into a surrogate pair, the reverse of the join in
    // utf16UnitsToUtf8. U+1F600 gives D83D DE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      // U+FFFD from malformed input fits in this single unit.
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
  return utf16UnitsToUtf8(text.size(), [&](std::size_t i) { return char32_t{text[i]}; });
}

std::u32string utf8ToUtf32(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // One UTF-32 unit per decoded character, so malformed input contributes U+FFFD entries.
  std::size_t pos = 0;
  while (pos < text.size()) out += nextUtf8(text, pos);
  return out;
}

std::string utf32ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  // Code points above U+10FFFF and surrogates come out as U+FFFD.
  for (char32_t c : text) appendUtf8(out, c);
  return out;
}

// Counts the UTF-16 units the text would need without building it. For example, "a" followed by
// U+1F600 gives 1 + 2 = 3.
std::size_t utf16Length(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) count += nextUtf8(text, pos) >= 0x10000 ? 2 : 1;
  return count;
}

std::string decodeUtf16Le(std::string_view bytes) {
  return decodeUtf16(bytes, true);
}
std::string decodeUtf16Be(std::string_view bytes) {
  return decodeUtf16(bytes, false);
}

std::string encodeUtf16Le(std::string_view text) {
  const std::u16string units = utf8ToUtf16(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Low byte first, as little-endian requires.
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string decodeAnsi(std::string_view bytes, unsigned ansiCodePage) {
  // For UTF-8, the round trip through UTF-32 decodes and re-encodes the text, replacing each
  // malformed sequence with U+FFFD.
  if (ansiCodePage == 65001) return utf32ToUtf8(utf8ToUtf32(bytes));  // repairs bad sequences
  std::string out;
  if (codePageToUtf8(bytes, ansiCodePage, out)) return out;
  // A code page the system does not know falls back to the default code page before the ASCII-only
  // path below.
  if (codePageToUtf8(bytes, kDefaultAnsiCodePage, out)) return out;
  // No iconv tables at all: keep ASCII, mark the rest.
  out.clear();
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      appendUtf8(out, kReplacementChar);
    }
  }
  return out;
}

std::string decodeText(std::string_view bytes, unsigned ansiCodePage) {
  // A byte-order mark overrides ansiCodePage and is stripped. Text without one is decoded with the
  // given code page.
  if (bytes.starts_with("\xEF\xBB\xBF")) return decodeAnsi(bytes.substr(3), 65001);
  if (bytes.starts_with("\xFF\xFE")) return decodeUtf16Le(bytes.substr(2));
  if (bytes.starts_with("\xFE\xFF")) return decodeUtf16Be(bytes.substr(2));
  return decodeAnsi(bytes, ansiCodePage);
}

// A lone CR, a lone LF and a CR LF pair each become one CR LF. For example, "a\rb\n\r\nc" becomes
// "a\r\nb\r\n\r\nc".
std::string normalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string encodeUtf16LeFile(std::string_view text) {
  // The line ends are made uniform before encoding, so the file holds only CR LF after the FF FE
  // mark.
  return "\xFF\xFE" + encodeUtf16Le(normalizeLineBreaks(text));
}

// CR, LF and CR LF each end one line. A final break adds no empty line, so "a\n" gives one line
// and "a\n\nb" gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string toUpper(std::string_view text) {
  return mapCase(text, 'a', 'z', unicodeUpper);
}

std::string toLower(std::string_view text) {
  return mapCase(text, 'A', 'Z', unicodeLower);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // Plain ASCII texts (the usual case) compare without building copies.
  bool ascii = true;
  for (char c : a) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  for (char c : b) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      char x = a[i], y = b[i];
      // Subtracting 32 maps 'a'..'z' to 'A'..'Z', so both sides compare in upper case.
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
      if (x != y) return false;
    }
    return true;
  }
  // With any non-ASCII byte present, both texts are fully upper-cased through the system's Unicode
  // tables and then compared, so their byte lengths may differ before mapping.
  return toUpper(a) == toUpper(b);
}

std::string_view trimControlView(std::string_view text) {
  std::size_t begin = 0;
  // Works on a view, so no copy is made until trimControl asks for one.
  std::size_t end = text.size();
  while (begin < end && isTrimmed(text[begin])) ++begin;
  while (end > begin && isTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::optional<std::int64_t> parseDecimalCount(std::string_view text) {
  text = trimControlView(text);
  // A leading digit is required, so a sign is refused, since from_chars would accept '-'. Trailing
  // characters and values beyond the int64 range also give nullopt. For example, " 42\t" gives 42.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string trimControl(std::string_view text) {
  return std::string(trimControlView(text));
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
  // An empty pattern would match at every position, so the text is returned unchanged.
  if (what.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t hit = text.find(what); hit != std::string_view::npos;
       hit = text.find(what, start)) {
    out.append(text.substr(start, hit - start));
    out.append(with);
    // The search resumes after the whole match, so matches never overlap. For example, "aaa" with
    // "aa" replaced by "b" gives "ba".
    start = hit + what.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace kvr
