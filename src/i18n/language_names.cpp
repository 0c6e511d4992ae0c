/*
 * Holds the fixed language tables and the case-blind look-ups over them. canonicalLanguageName
 * maps any casing onto the spelling in kLanguageNames, and languageBoxIndex finds a row of
 * kLanguageBox. ProductSpelling and InternalSpelling translate between the installer's and the
 * installed product's names for the four pairs in kSpellings. Each look-up is a linear scan that
 * returns the first match.
 */
#include "i18n/language_names.h"

#include "base/text.h"

namespace kvr {

// kLanguageCount fixes the size, and its entries double as the embedded files' names.
const std::array<std::string_view, kLanguageCount> kLanguageNames = {
    "Arabic",   "Bulgarian", "ChineseSimp",      "ChineseTrad",   "Czech",         "Danish",
    "Dutch",    "English",   "Finnish",          "Flemish",       "French",        "German",
    "Greek",    "Hebrew",    "Hungarian",        "Indonesian",    "Italian",       "Japanese",
    "Korean",   "Malay",     "Norwegian",        "Polish",        "Portuguese_BR", "Portuguese_PT",
    "Romanian", "Russian",   "Serbian_cyrillic", "Serbian_latin", "Slovak",        "Slovenian",
    "Spanish",  "Swedish",   "Turkish",          "Ukrainian",
};

// Rows are in the box's order, not the order of kLanguageNames: Portuguese_PT comes before
// Portuguese_BR. So an index from languageBoxIndex is not an index into kLanguageNames.
const std::array<LanguageBoxEntry, kLanguageCount> kLanguageBox = {{
    // The Arabic name carries three tatweels (U+0640).
    {"\u0627\u0644\u0639\u0640\u0640\u0631\u0628\u064A\u0640\u0629", "Arabic"},
    {"Български", "Bulgarian"},
    {"简体中文", "ChineseSimp"},
    {"正體中文", "ChineseTrad"},
    {"Čeština", "Czech"},
    {"Dansk", "Danish"},
    {"Nederlands", "Dutch"},
    {"English", "English"},
    {"Finnish", "Finnish"},
    {"Vlaams", "Flemish"},
    {"Français", "French"},
    {"Deutsch", "German"},
    {"Ελληνικά", "Greek"},
    {"עברית", "Hebrew"},
    {"Hungarian", "Hungarian"},
    {"Indonesia", "Indonesian"},
    {"Italiano", "Italian"},
    {"日本語", "Japanese"},
    {"한국어", "Korean"},
    {"Bahasa Malaysia", "Malay"},
    {"Norsk", "Norwegian"},
    {"Polski", "Polish"},
    {"Português", "Portuguese_PT"},
    {"Português(Brasil)", "Portuguese_BR"},
    {"Română", "Romanian"},
    {"Русский", "Russian"},
    {"Српски (ћирилица)", "Serbian_cyrillic"},
    {"Srpski (latinica)", "Serbian_latin"},
    {"Slovenčina SVK", "Slovak"},
    {"Slovenščina", "Slovenian"},
    {"Español", "Spanish"},
    {"Svenska", "Swedish"},
    {"Türkçe", "Turkish"},
    {"Українська", "Ukrainian"},
}};

namespace {

struct SpellingPair {
  std::string_view internalName;
  std::string_view productName;
};

// Each pair is read in both directions: internal to product by ProductSpelling, and back by
// InternalSpelling.
constexpr SpellingPair kSpellings[] = {
    {"Portuguese_BR", "Portuguese(PT-BR)"},
    {"Portuguese_PT", "Portuguese(PT-PT)"},
    {"Serbian_cyrillic", "Serbian(Cyrillic)"},
    {"Serbian_latin", "Serbian(Latin)"},
};

}  // namespace

// The view returned points into the static table, so it stays valid after name is gone.
std::optional<std::string_view> canonicalLanguageName(std::string_view name) {
  for (std::string_view known : kLanguageNames) {
    if (equalsIgnoreCase(known, name)) return known;
  }
  return std::nullopt;
}

std::optional<std::size_t> languageBoxIndex(std::string_view internalName) {
  for (std::size_t i = 0; i < kLanguageBox.size(); ++i) {
    if (equalsIgnoreCase(kLanguageBox[i].internalName, internalName)) return i;
  }
  return std::nullopt;
}

std::string ProductSpelling(std::string_view internalName) {
  for (const SpellingPair& pair : kSpellings) {
    // Example: "portuguese_br" gives "Portuguese(PT-BR)"; "German" comes back unchanged.
    if (equalsIgnoreCase(pair.internalName, internalName)) return std::string(pair.productName);
  }
  return std::string(internalName);
}

std::string InternalSpelling(std::string_view productName) {
  for (const SpellingPair& pair : kSpellings) {
    if (equalsIgnoreCase(pair.productName, productName)) return std::string(pair.internalName);
  }
  // Any other name, such as "English", comes back as given.
  return std::string(productName);
}

}  // namespace kvr
