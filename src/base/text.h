// Text helpers. Inside the program every text is UTF-8 in a std::string; UTF-16 (and the ANSI
// code pages) appear only at the edges: files, the registry, the window toolkit.
// Every conversion is lenient: a bad sequence becomes U+FFFD and nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

inline constexpr char32_t kReplacementChar = 0xFFFD;
inline constexpr unsigned kDefaultAnsiCodePage = 1252;

// UTF-8 <-> UTF-16 / UTF-32. Malformed input (bad UTF-8, lone surrogates) becomes U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);
std::u32string utf8ToUtf32(std::string_view text);
std::string utf32ToUtf8(std::u32string_view text);

// Number of UTF-16 code units the text takes (a character beyond U+FFFF counts twice).
std::size_t utf16Length(std::string_view text);

// Raw UTF-16 byte streams without a byte-order mark. An odd trailing byte becomes U+FFFD.
std::string decodeUtf16Le(std::string_view bytes);
std::string decodeUtf16Be(std::string_view bytes);
std::string encodeUtf16Le(std::string_view text);

// Text in a Windows ANSI code page (1252, 1251, 936, ...; 65001 is UTF-8), decoded with iconv.
// An undecodable byte becomes U+FFFD and decoding goes on with the next byte. An unknown code
// page falls back to 1252.
std::string decodeAnsi(std::string_view bytes, unsigned ansiCodePage);

// The bytes of a text file: a byte-order mark selects UTF-8 (EF BB BF), UTF-16 LE (FF FE) or
// UTF-16 BE (FE FF) and is dropped; without one the bytes are in the given ANSI code page.
std::string decodeText(std::string_view bytes, unsigned ansiCodePage = kDefaultAnsiCodePage);

// The bytes of a text file as this program writes them: FF FE, UTF-16 LE, and every line break
// (CR LF, a lone LF or a lone CR) written as CR LF.
std::string encodeUtf16LeFile(std::string_view text);

// Line breaks CR LF, lone LF and lone CR all become CR LF.
std::string normalizeLineBreaks(std::string_view text);

// Splits at CR LF, CR or LF. A final line break does not start another (empty) line.
std::vector<std::string> splitLines(std::string_view text);

// Case mapping over all of Unicode's simple mappings (not only ASCII).
std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Trims characters with code points 0 to 32 (controls and the blank) from both ends.
std::string trimControl(std::string_view text);
std::string_view trimControlView(std::string_view text);

// A count written as plain decimal digits (with such characters around them allowed): no sign,
// no overflow; nullopt for anything else.
std::optional<std::int64_t> parseDecimalCount(std::string_view text);

// Literal replacement of every occurrence of what (not empty) by with. Texts from language files
// are never used as format strings: "%s", "%s1", "%s2" are replaced with this.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with);

}  // namespace kvr
