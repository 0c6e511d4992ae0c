// The installer's 34 languages: their internal names (which are also the names of the embedded
// language files), the language box entries, and the product's spelling of four of the names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kvr {

inline constexpr std::size_t kLanguageCount = 34;

// Internal names in alphabetical order.
extern const std::array<std::string_view, kLanguageCount> kLanguageNames;

// The internal name spelled as in kLanguageNames when name is one of them (case ignored).
std::optional<std::string_view> canonicalLanguageName(std::string_view name);

// One entry of the language box on the Main page: the name shown and the internal name.
struct LanguageBoxEntry {
  std::string_view displayName;
  std::string_view internalName;
};

// The language box in its fixed order (display names are not taken from the language files).
extern const std::array<LanguageBoxEntry, kLanguageCount> kLanguageBox;

// Index of an internal name in the language box (case ignored); nullopt when absent.
std::optional<std::size_t> languageBoxIndex(std::string_view internalName);

// The installed product writes "Portuguese(PT-BR)" where the installer says "Portuguese_BR" (and
// likewise for Portuguese_PT and the two Serbian names). Both conversions ignore case; a name
// that matches none of the four passes through unchanged.
std::string ProductSpelling(std::string_view internalName);
std::string InternalSpelling(std::string_view productName);

}  // namespace kvr
