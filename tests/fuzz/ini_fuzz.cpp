// INI parser: any bytes in any encoding must load without a crash, and the saved form must load
// back to itself (nothing in a stored line may turn into a section, comment or key at the next
// load).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ini_document.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  static constexpr unsigned kCodePages[] = {1252, 1251, 936, 932, 65001};
  const unsigned codePage = kCodePages[size % std::size(kCodePages)];

  kvr::IniDocument document;
  document.parseBytes(bytes, codePage);
  const std::string text = document.toText();

  kvr::IniDocument reloaded;
  reloaded.parseBytes(document.toFileBytes());
  check(reloaded.toText() == text);

  // A value written from outside data must come back whole (less the blanks at its ends) and
  // must not add or remove sections.
  const auto sections = document.sectionNames();
  if (!sections.empty()) {
    const std::string& section = sections.front();
    for (const std::string& line : document.sectionLines(section)) {
      kvr::parseIniInteger(line, 0);
      document.value(section, line);
    }
    // Cut to 64 bytes, then made valid UTF-8 again (the cut may split a character).
    std::string value = kvr::utf16ToUtf8(kvr::utf8ToUtf16(text.substr(0, 64)));
    document.setValue(section, "k", value);
    kvr::IniDocument again;
    again.parseBytes(document.toFileBytes());
    for (char& c : value) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    check(again.value(section, "k") == kvr::trimControl(value));
    check(again.sectionNames() == document.sectionNames());
    document.deleteKey(section, "k");
    document.eraseSection(sections.back());
  }
  return 0;
}
