// The build-time converter from UTF-8 sources to embedded UTF-16 LE files, run as a program of
// the build host through its shell. (The embedded files themselves are checked on every system by
// all_languages_test.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/temp_dir.h"

namespace kvr {
namespace {

// Runs the converter on source; the bytes it embeds, or nullopt when it refused the source.
std::optional<std::string> convert(const test::TempDir& dir, const std::string& source) {
  test::writeFileBytes(dir / "Source.ini", source);
  const std::string command = "'" + (test::binDir() / "kvr-embed-language").string() + "' '" +
                              (dir / "Source.ini").string() + "' '" + (dir / "out.cpp").string() +
                              "' kvr_test_symbol 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  // Read the byte list back out of the generated array.
  const std::string cpp = test::readFileBytes(dir / "out.cpp");
  const std::size_t begin = cpp.find("= {");
  const std::size_t end = cpp.find("};", begin);
  if (begin == std::string::npos || end == std::string::npos) return std::nullopt;
  std::string bytes;
  std::size_t pos = begin + 3;
  while (pos < end) {
    char* next = nullptr;
    const long value = std::strtol(cpp.c_str() + pos, &next, 10);
    if (next == cpp.c_str() + pos) break;
    bytes += static_cast<char>(value);
    pos = static_cast<std::size_t>(next - cpp.c_str()) + 1;  // past the ","
  }
  return bytes;
}

std::string utf16le(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(EmbedLanguageTest, ConvertsToUtf16LeWithCrLf) {
  struct Case {
    const char* what;
    std::string source;
    std::u16string expected;
  };
  const Case cases[] = {
      {"LF", "[A]\nk=v\n", u"[A]\r\nk=v\r\n"},
      {"CR LF", "[A]\r\nk=v", u"[A]\r\nk=v"},
      {"lone CR", "a\rb\r\r\n", u"a\r\nb\r\n\r\n"},
      {"source mark dropped", "\xEF\xBB\xBFk=v", u"k=v"},
      {"no-break space and Cyrillic", "k=a\xC2\xA0\xD0\x96", u"k=a\u00A0\u0416"},
      {"beyond the BMP", "k=\xF0\x9F\x98\x80", u"k=\U0001F600"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    EXPECT_EQ(convert(dir, c.source), utf16le(c.expected)) << c.what;
  }
}

TEST(EmbedLanguageTest, RefusesSourcesThatAreNotUtf8) {
  const char* const sources[] = {
      "k=\xE9t\xE9\n",      // Latin-1, not UTF-8
      "k=\xC0\xAF\n",       // overlong "/"
      "k=\xED\xA0\x80\n",   // a surrogate
      "k=\xE2\x82",         // cut short
      "k=\xEF\xBB\xBFx\n",  // a mark inside the text
  };
  for (const char* source : sources) {
    test::TempDir dir;
    EXPECT_EQ(convert(dir, source), std::nullopt) << source;
  }
}

}  // namespace
}  // namespace kvr
