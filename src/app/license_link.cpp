/*
 * Maps a language's internal name to a site subdomain by a case-insensitive linear search of a
 * fixed table, falling back to "www", and builds the EULA or privacy address on that subdomain.
 */
#include "app/license_link.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace kvr {

std::string licenseSubdomain(std::string_view languageName) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kSubdomains{{
      {"German", "de"},
      {"French", "fr"},
      {"Italian", "it"},
      {"Spanish", "es"},
      {"Dutch", "nl"},
      {"Portuguese_BR", "pt"},
      {"Swedish", "sv"},
      {"Russian", "ru"},
      {"Danish", "dk"},
      {"Polish", "pl"},
      {"Japanese", "jp"},
  }};
  for (const auto& [name, subdomain] : kSubdomains) {
    if (equalsIgnoreCase(languageName, name)) return std::string(subdomain);
  }
  return "www";
}

std::string licenseUrl(std::string_view languageName, int link) {
  // Only links 0 and 1 exist; any other value, negative ones included, gives an empty string.
  if (link != 0 && link != 1) return {};
  return "https://" + licenseSubdomain(languageName) + "." + std::string(kLicenseSiteDomain) +
         (link == 0 ? "/eula" : "/privacy");
}

}  // namespace kvr
