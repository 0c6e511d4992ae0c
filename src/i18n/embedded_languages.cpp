/*
 * Finds an embedded file in two steps. The name must first be one of the known languages, ignoring
 * case. The build's table is then scanned case-blind for that spelling.
 */
#include "i18n/embedded_languages.h"

#include "base/text.h"
#include "i18n/language_names.h"

namespace kvr {

std::optional<std::string_view> embeddedLanguageFile(std::string_view name) {
  const std::optional<std::string_view> language = canonicalLanguageName(name);
  if (!language) return std::nullopt;
  for (const EmbeddedLanguageFile& file : embeddedLanguageFiles()) {
    if (equalsIgnoreCase(file.name, *language)) return file.bytes;
  }
  return std::nullopt;
}

}  // namespace kvr
