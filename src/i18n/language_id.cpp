// Windows language identifiers to language names, and the UI language of a machine.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "i18n/language_choice.h"

namespace kvr {

namespace {

// One language name with every LANGID that maps to it.
struct IdRow {
  std::string_view name;
  std::initializer_list<std::uint16_t> ids;
};

// Some of these names have no language file; they end in English when loaded.
const IdRow kIdTable[] = {
    {"Arabic",
     {1025, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289, 13313, 14337,
      15361, 16385}},
    {"Bulgarian", {1026}},
    {"Catalan", {1027}},
    {"ChineseTrad", {1028, 3076, 4100, 4136, 5124}},
    {"Czech", {1029}},
    {"Danish", {1030}},
    {"German", {1031}},
    {"Greek", {1032}},
    {"Spanish", {1034,  2058,  3082,  4106,  5130,  6154,  7178,  8202,  9226,  10250,
                 11274, 12298, 13322, 14346, 15370, 16394, 17418, 18442, 19466, 20490}},
    {"Finnish", {1035}},
    {"French", {1036, 2060, 3084, 4108, 5132, 6156}},
    {"Hebrew", {1037}},
    {"Hungarian", {1038}},
    {"Italian", {1040}},
    {"Japanese", {1041}},
    {"Korean", {1042}},
    {"Dutch", {1043}},
    {"Norwegian", {1044}},
    {"Polish", {1045}},
    {"Portuguese_BR", {1046}},
    {"Romanian", {1048}},
    {"Russian", {1049}},
    {"Slovak", {1051}},
    {"Albanian", {1052}},
    {"Swedish", {1053, 2077}},
    {"Turkish", {1055}},
    {"Indonesian", {1057}},
    {"Ukrainian", {1058}},
    {"Slovenian", {1060}},
    {"Latvian", {1062}},
    {"Vietnamese", {1066}},
    {"Malayalam", {1100}},
    {"ChineseSimp", {2052}},
    {"Portuguese_PT", {2070}},
    {"Srpski", {2074, 3098}},
    {"Serbian_latin", {6170}},
    {"Serbian_cyrillic", {7194}},
};

// The low ten bits of a LANGID are its primary language. Example: 0x809 & 0x3FF = 9, which is
// English.
constexpr std::uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr std::uint16_t kLangEnglish = 9;

// LANG_NEUTRAL, LOCALE_USER_DEFAULT... as UI languages: 0, 1024, 2048, 5120.
bool isNeutralId(std::uint16_t id) {
  return id == 0 || id == 1024 || id == 2048 || id == 5120;
}

// "00000409" -> 0x409. Up to eight hexadecimal digits; anything else gives 0.
std::uint32_t parseHexLocale(std::string_view text) {
  if (text.empty() || text.size() > 8) return 0;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

std::string LanguageFromId(std::uint16_t languageId) {
  // Checked before the table, so every English sub-language gives "English" without being listed.
  if ((languageId & kPrimaryLanguageMask) == kLangEnglish) return "English";
  // Rows are scanned in order and the first row holding the ID wins. An ID in no row falls through
  // to "English".
  for (const IdRow& row : kIdTable) {
    if (std::find(row.ids.begin(), row.ids.end(), languageId) != row.ids.end()) {
      return std::string(row.name);
    }
  }
  return "English";
}

std::uint16_t uiLanguageIdFrom(const MachineLanguageIds& ids) {
  std::uint16_t id = ids.userUiLanguage;
  if (isNeutralId(id)) id = ids.systemUiLanguage;
  // Here both UI languages were neutral. An NLS text that is missing, unparsable or zero in its
  // low 16 bits falls back to the low 16 bits of the system locale.
  if (isNeutralId(id)) {
    const std::uint32_t locale = ids.nlsDefaultLocale ? parseHexLocale(*ids.nlsDefaultLocale) : 0;
    id = (locale & 0xFFFF) != 0 ? static_cast<std::uint16_t>(locale & 0xFFFF)
                                : static_cast<std::uint16_t>(ids.systemLocale & 0xFFFF);
  }
  return id;
}

}  // namespace kvr
