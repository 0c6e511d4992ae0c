// Build-time tool: turns one UTF-8 language source into the form the installer carries (UTF-16
// LE with the mark FF FE, CR LF line ends) and writes it as a C++ byte array.
//
//   kvr-embed-language <source.ini> <output.cpp> <symbol>
//
// The output defines `const unsigned char <symbol>[]` and `const std::size_t <symbol>_size`.
// A source that is not valid UTF-8 (or too large) fails the build with a message naming the
// file and line, so a broken translation never ships.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kMaxSourceBytes = 4 * 1024 * 1024;

struct DecodeError {
  std::size_t line;
  std::string what;
};

// Decodes one UTF-8 sequence at text[pos]; advances pos. Throws DecodeError on bad input.
char32_t decodeUtf8(const std::string& text, std::size_t& pos, std::size_t line) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  int length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    throw DecodeError{line, "invalid UTF-8 lead byte"};
  }
  if (pos + length > text.size()) throw DecodeError{line, "truncated UTF-8 sequence"};
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) throw DecodeError{line, "invalid UTF-8 continuation byte"};
    cp = (cp << 6) | (next & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length]) throw DecodeError{line, "overlong UTF-8 sequence"};
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    throw DecodeError{line, "UTF-8 sequence outside Unicode"};
  }
  pos += length;
  return cp;
}

void appendUnit(std::vector<unsigned char>& out, std::uint16_t unit) {
  out.push_back(static_cast<unsigned char>(unit & 0xFF));
  out.push_back(static_cast<unsigned char>(unit >> 8));
}

void appendCodePoint(std::vector<unsigned char>& out, char32_t cp) {
  if (cp < 0x10000) {
    appendUnit(out, static_cast<std::uint16_t>(cp));
  } else {
    cp -= 0x10000;
    appendUnit(out, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
    appendUnit(out, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

// UTF-8 source (with or without its own mark; LF, CR LF or CR line ends) to UTF-16 LE with FF FE
// and CR LF.
std::vector<unsigned char> toLanguageFile(const std::string& source) {
  std::vector<unsigned char> out{0xFF, 0xFE};
  std::size_t pos = 0;
  if (source.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  std::size_t line = 1;
  while (pos < source.size()) {
    const char c = source[pos];
    if (c == '\r' || c == '\n') {
      pos += (c == '\r' && pos + 1 < source.size() && source[pos + 1] == '\n') ? 2 : 1;
      appendUnit(out, u'\r');
      appendUnit(out, u'\n');
      ++line;
      continue;
    }
    const char32_t cp = decodeUtf8(source, pos, line);
    if (cp == 0xFEFF) throw DecodeError{line, "byte-order mark inside the text"};
    if (cp == 0) throw DecodeError{line, "NUL character"};
    appendCodePoint(out, cp);
  }
  return out;
}

std::string toCpp(const std::vector<unsigned char>& bytes, const std::string& symbol,
                  const std::string& sourceName) {
  std::ostringstream cpp;
  cpp << "// Generated from " << sourceName << " at build time; do not edit.\n"
      << "#include <cstddef>\n\n"
      << "extern const unsigned char " << symbol << "[];\n"
      << "extern const std::size_t " << symbol << "_size;\n\n"
      << "alignas(2) const unsigned char " << symbol << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    cpp << (i % 24 == 0 ? "\n  " : " ") << static_cast<unsigned>(bytes[i]) << ',';
  }
  cpp << "\n};\nconst std::size_t " << symbol << "_size = sizeof(" << symbol << ");\n";
  return cpp.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <source.ini> <output.cpp> <symbol>\n", argv[0]);
    return 2;
  }
  const std::string sourcePath = argv[1];
  std::ifstream in(sourcePath, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", sourcePath.c_str());
    return 1;
  }
  std::string source;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    source.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (source.size() > kMaxSourceBytes) {
      std::fprintf(stderr, "%s: larger than %zu bytes\n", sourcePath.c_str(), kMaxSourceBytes);
      return 1;
    }
  }
  std::vector<unsigned char> bytes;
  try {
    bytes = toLanguageFile(source);
  } catch (const DecodeError& e) {
    std::fprintf(stderr, "%s:%zu: %s\n", sourcePath.c_str(), e.line, e.what.c_str());
    return 1;
  }
  const std::string outputPath = argv[2];
  const std::string temporary = outputPath + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << toCpp(bytes, argv[3], std::filesystem::path(sourcePath).filename().string());
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write\n", temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), outputPath.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot replace\n", outputPath.c_str());
    return 1;
  }
  return 0;
}
