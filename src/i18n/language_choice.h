// Which language the installer starts in: the Windows UI language, unless the installed product
// remembers another one in Main.ini; English whenever a name has no language file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvr {

class Machine;
class TLanguage;

// The language name of a Windows LANGID: "English" for every English sub-language, otherwise
// by the fixed table. The result may be a language without a file ("Catalan", "Srpski", ...);
// an unknown identifier gives "English".
std::string LanguageFromId(std::uint16_t languageId);

// What the machine reports about its languages.
struct MachineLanguageIds {
  std::uint16_t userUiLanguage = 0;    // GetUserDefaultUILanguage
  std::uint16_t systemUiLanguage = 0;  // GetSystemDefaultUILanguage
  // The default value of HKLM\SYSTEM\CurrentControlSet\Control\Nls\Locale ("00000409"), as text;
  // nullopt when it is missing or unreadable.
  std::optional<std::string> nlsDefaultLocale;
  std::uint32_t systemLocale = 0;  // GetSystemDefaultLCID
};

// The UI language: the user's, else the system's, else the NLS default locale, else the low 16
// bits of the system locale. The neutral and default IDs (0, 1024, 2048, 5120) do not count.
std::uint16_t uiLanguageIdFrom(const MachineLanguageIds& ids);

// Reads the IDs of the (emulated) machine, the NLS default locale from its registry.
MachineLanguageIds machineLanguageIds(Machine& machine);
std::uint16_t GetUILanguageId(Machine& machine);

// The internal name to start in, before loading: the remembered Main.ini value when it is longer
// than one character, else the UI language's name; product spelling converted; spelled as in the
// language list. "English" when the name is not one of the 34 languages.
std::string chooseLanguageName(std::uint16_t uiLanguageId,
                               const std::optional<std::string>& rememberedLanguage);

// The [Main] "Language" value of Main.ini (host path); nullopt when the file does not exist.
// Never creates the file.
std::optional<std::string> readRememberedLanguage(const std::filesystem::path& mainIni);

// Chooses the start language as above and loads it into language; falls back to English when
// the chosen file cannot be loaded. Returns the internal name that is loaded.
std::string ChooseStartLanguage(TLanguage& language, std::uint16_t uiLanguageId,
                                const std::optional<std::string>& rememberedLanguage);
std::string ChooseStartLanguage(TLanguage& language, Machine& machine,
                                const std::filesystem::path& mainIni);

// Writes the language (an internal name) into Main.ini as [Main] "Language" in the product's
// spelling ("Portuguese(PT-BR)"). The caller keeps its internal name. False when the file could
// not be written.
bool SaveLanguage(const std::filesystem::path& mainIni, std::string_view internalName);

}  // namespace kvr
