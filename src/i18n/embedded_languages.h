// The language files carried inside the program. Each is the UTF-16 LE text (mark FF FE, CR LF
// line ends) made at build time from resources/lang/<InternalName>.ini.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace kvr {

struct EmbeddedLanguageFile {
  std::string_view name;   // the source's file name without ".ini"
  std::string_view bytes;  // the whole file
};

// Every file that the build embedded, in name order. Defined by the generated table of the
// resources library.
std::span<const EmbeddedLanguageFile> embeddedLanguageFiles();

// The embedded file of one of the 34 languages, by its internal name with case ignored.
// nullopt for any other name (even when a file of that name was embedded) and for a language
// whose file is missing from the build.
std::optional<std::string_view> embeddedLanguageFile(std::string_view name);

}  // namespace kvr
