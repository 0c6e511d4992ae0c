/*
 * Maps Windows locale IDs to two-letter country codes by binary search in a table sorted by ID.
 * LocaleCountries gathers three countries, for the user locale, the UI language and the system
 * locale. Only the user locale falls back on the country part of its locale name. Each slot that
 * still has no country becomes "US", so the result always holds three non-empty codes.
 */
#include "net/hosts/locale_country.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.h"
#include "platform/machine.h"

namespace kvr {
namespace {

// One table row: a 16-bit locale ID and its country; lower_bound in CountryOfLocale relies on rows
// staying sorted ascending by lcid.
struct LocaleCountry {
  std::uint16_t lcid;
  const char* country;
};

// Specific locales by locale ID, sorted.
constexpr std::array kLocales = std::to_array<LocaleCountry>({
    {0x0401, "SA"}, {0x0402, "BG"}, {0x0403, "ES"}, {0x0404, "TW"}, {0x0405, "CZ"}, {0x0406, "DK"},
    {0x0407, "DE"}, {0x0408, "GR"}, {0x0409, "US"}, {0x040A, "ES"}, {0x040B, "FI"}, {0x040C, "FR"},
    {0x040D, "IL"}, {0x040E, "HU"}, {0x040F, "IS"}, {0x0410, "IT"}, {0x0411, "JP"}, {0x0412, "KR"},
    {0x0413, "NL"}, {0x0414, "NO"}, {0x0415, "PL"}, {0x0416, "BR"}, {0x0417, "CH"}, {0x0418, "RO"},
    {0x0419, "RU"}, {0x041A, "HR"}, {0x041B, "SK"}, {0x041C, "AL"}, {0x041D, "SE"}, {0x041E, "TH"},
    {0x041F, "TR"}, {0x0420, "PK"}, {0x0421, "ID"}, {0x0422, "UA"}, {0x0423, "BY"}, {0x0424, "SI"},
    {0x0425, "EE"}, {0x0426, "LV"}, {0x0427, "LT"}, {0x0428, "TJ"}, {0x0429, "IR"}, {0x042A, "VN"},
    {0x042B, "AM"}, {0x042C, "AZ"}, {0x042D, "ES"}, {0x042F, "MK"}, {0x0436, "ZA"}, {0x0437, "GE"},
    {0x0438, "FO"}, {0x0439, "IN"}, {0x043E, "MY"}, {0x043F, "KZ"}, {0x0440, "KG"}, {0x0441, "KE"},
    {0x0442, "TM"}, {0x0443, "UZ"}, {0x0445, "IN"}, {0x0446, "IN"}, {0x0447, "IN"}, {0x0449, "IN"},
    {0x044A, "IN"}, {0x044B, "IN"}, {0x044C, "IN"}, {0x044E, "IN"}, {0x0450, "MN"}, {0x0453, "KH"},
    {0x0454, "LA"}, {0x0456, "ES"}, {0x045B, "LK"}, {0x0461, "NP"}, {0x0463, "AF"}, {0x0464, "PH"},
    {0x0801, "IQ"}, {0x0804, "CN"}, {0x0807, "CH"}, {0x0809, "GB"}, {0x080A, "MX"}, {0x080C, "BE"},
    {0x0810, "CH"}, {0x0813, "BE"}, {0x0814, "NO"}, {0x0816, "PT"}, {0x0818, "MD"}, {0x0819, "MD"},
    {0x081A, "RS"}, {0x081D, "FI"}, {0x082C, "AZ"}, {0x0843, "UZ"}, {0x0C01, "EG"}, {0x0C04, "HK"},
    {0x0C07, "AT"}, {0x0C09, "AU"}, {0x0C0A, "ES"}, {0x0C0C, "CA"}, {0x0C1A, "RS"}, {0x1001, "LY"},
    {0x1004, "SG"}, {0x1007, "LU"}, {0x1009, "CA"}, {0x100A, "GT"}, {0x100C, "CH"}, {0x1401, "DZ"},
    {0x1404, "MO"}, {0x1407, "LI"}, {0x1409, "NZ"}, {0x140A, "CR"}, {0x140C, "LU"}, {0x1801, "MA"},
    {0x1809, "IE"}, {0x180A, "PA"}, {0x1C01, "TN"}, {0x1C09, "ZA"}, {0x1C0A, "DO"}, {0x2001, "OM"},
    {0x2009, "JM"}, {0x200A, "VE"}, {0x2401, "YE"}, {0x240A, "CO"}, {0x241A, "RS"}, {0x2801, "SY"},
    {0x2809, "BZ"}, {0x280A, "PE"}, {0x281A, "RS"}, {0x2C01, "JO"}, {0x2C09, "TT"}, {0x2C0A, "AR"},
    {0x3001, "LB"}, {0x3009, "ZW"}, {0x300A, "EC"}, {0x3401, "KW"}, {0x3409, "PH"}, {0x340A, "CL"},
    {0x3801, "AE"}, {0x380A, "UY"}, {0x3C01, "BH"}, {0x3C0A, "PY"}, {0x4001, "QA"}, {0x4009, "IN"},
    {0x400A, "BO"}, {0x4409, "MY"}, {0x440A, "SV"}, {0x4809, "SG"}, {0x480A, "HN"}, {0x4C0A, "NI"},
    {0x500A, "PR"}, {0x540A, "US"},
});

// Empty becomes "US"; any other country passes through unchanged.
std::string orUs(std::string country) {
  return country.empty() ? "US" : country;
}

// The country part of a locale name ("de-DE", "sr-Latn-RS"); empty without one.
std::string countryOfLocaleName(const std::string& name) {
  // The last '-' or '_' marks the country: "sr-Latn-RS" gives "RS", while "zh-Hans" gives "Hans",
  // which is four letters, so empty.
  const std::size_t last = name.find_last_of("-_");
  if (last == std::string::npos) return {};
  const std::string country = name.substr(last + 1);
  if (country.size() != 2) return {};
  return toUpper(country);
}

}  // namespace

std::string CountryOfLocale(std::uint32_t lcid) {
  // Example: 0x00010407 keeps its low half 0x0407, which the table maps to "DE".
  const auto id = static_cast<std::uint16_t>(lcid & 0xFFFF);  // the sort ID does not matter
  const auto it = std::lower_bound(
      kLocales.begin(), kLocales.end(), id,
      [](const LocaleCountry& entry, std::uint16_t value) { return entry.lcid < value; });
  // lower_bound returns the first row not below id, so an absent id lands on another row or on the
  // end; both give empty.
  if (it == kLocales.end() || it->lcid != id) return {};
  return it->country;
}

std::vector<std::string> LocaleCountries(const Machine& machine) {
  std::string user = CountryOfLocale(machine.userLocale());
  // Only the user locale has this name fallback; the UI language and the system locale rely on the
  // table alone.
  if (user.empty()) user = countryOfLocaleName(machine.userLocaleName());
  return {orUs(user), orUs(CountryOfLocale(machine.userUiLanguage())),
          systemLocaleCountry(machine)};
}

// The result is already "US" when the locale is unknown, so LocaleCountries uses it without
// another orUs.
std::string systemLocaleCountry(const Machine& machine) {
  return orUs(CountryOfLocale(machine.systemLocale()));
}

}  // namespace kvr
