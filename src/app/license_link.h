// The addresses behind the licence line's two links: the EULA and the privacy page on the
// maker's site, in the subdomain of the window's language.
#pragma once

#include <string>
#include <string_view>

namespace kvr {

inline constexpr std::string_view kLicenseSiteDomain = "kelvra.com";

// The two-letter subdomain for a language's internal name ("pt" for Portuguese_BR), "www" for
// the languages without one of their own (Portuguese_PT included). Case is ignored.
std::string licenseSubdomain(std::string_view languageName);

// link 0: "https://<sub>.kelvra.com/eula"; link 1: ".../privacy"; any other link: empty.
std::string licenseUrl(std::string_view languageName, int link);

}  // namespace kvr
