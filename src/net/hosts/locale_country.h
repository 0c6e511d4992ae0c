// The country (ISO 3166 code) of a Windows locale or UI language, as the locale functions give
// LOCALE_SISO3166CTRYNAME.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr {

class Machine;

// The country of a locale ID (a language ID is a locale ID with the default sort); empty when the
// locale is unknown or neutral.
std::string CountryOfLocale(std::uint32_t lcid);

// The countries of the user locale, the user interface language and the system locale, in that
// order; "US" for each that has none.
std::vector<std::string> LocaleCountries(const Machine& machine);

// The country of the system locale ("US" when it has none).
std::string systemLocaleCountry(const Machine& machine);

}  // namespace kvr
