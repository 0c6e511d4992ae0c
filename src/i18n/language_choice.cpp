// The start language and its memory in Main.ini.
#include "i18n/language_choice.h"

#include <system_error>

#include "base/safe_ini_file.h"
#include "base/text.h"
#include "i18n/language.h"
#include "i18n/language_names.h"
#include "platform/machine.h"
#include "platform/registry_store.h"

namespace kvr {

namespace {

constexpr std::string_view kMainSection = "Main";
constexpr std::string_view kLanguageKey = "Language";
constexpr std::string_view kNlsLocaleKey = "SYSTEM\\CurrentControlSet\\Control\\Nls\\Locale";

// Opens the NLS key read-only in the 64-bit view. Any open failure gives nullopt, and the caller
// then falls back to the system locale.
std::optional<std::string> readNlsDefaultLocale(RegistryStore& registry) {
  RegistryKey key;
  if (registry.openKey(RegistryHive::LocalMachine, kNlsLocaleKey, RegistryView::Bits64, kKeyRead,
                       false, key) != kErrorSuccess) {
    return std::nullopt;
  }
  // The key's default value; regedit shows it as "(Default)", and a value of that very name is
  // taken as well.
  for (std::string_view name : {std::string_view(""), std::string_view("(Default)")}) {
    RegistryValue value;
    if (registry.queryValue(key, name, value) != kErrorSuccess) continue;
    if (value.type != kRegSz && value.type != kRegExpandSz) continue;
    return registryStringText(value.data);
  }
  return std::nullopt;
}

}  // namespace

MachineLanguageIds machineLanguageIds(Machine& machine) {
  MachineLanguageIds ids;
  ids.userUiLanguage = machine.userUiLanguage();
  ids.systemUiLanguage = machine.systemUiLanguage();
  ids.systemLocale = machine.systemLocale();
  // Only the registry read is guarded here; the three machine calls above are not.
  try {
    ids.nlsDefaultLocale = readNlsDefaultLocale(machine.registry());
  } catch (const std::exception&) {
    // A registry that cannot be read leaves the system locale to decide.
  }
  return ids;
}

std::uint16_t GetUILanguageId(Machine& machine) {
  return uiLanguageIdFrom(machineLanguageIds(machine));
}

std::string chooseLanguageName(std::uint16_t uiLanguageId,
                               const std::optional<std::string>& rememberedLanguage) {
  std::string name = LanguageFromId(uiLanguageId);
  // A value of one character is a leftover, not a language.
  if (rememberedLanguage && utf16Length(*rememberedLanguage) > 1) name = *rememberedLanguage;
  // InternalSpelling maps "Portuguese(PT-BR)" to "Portuguese_BR" first. A name with no file, such
  // as "Catalan", is not canonical and becomes "English".
  const std::optional<std::string_view> known = canonicalLanguageName(InternalSpelling(name));
  return std::string(known.value_or("English"));
}

std::optional<std::string> readRememberedLanguage(const std::filesystem::path& mainIni) {
  std::error_code error;
  // Checking first means a missing file gives nullopt and TSafeIniFile is never built. An existing
  // file without the key gives "".
  if (!std::filesystem::is_regular_file(mainIni, error)) return std::nullopt;
  const TSafeIniFile ini(mainIni);
  return ini.ReadString(kMainSection, kLanguageKey, "");
}

std::string ChooseStartLanguage(TLanguage& language, std::uint16_t uiLanguageId,
                                const std::optional<std::string>& rememberedLanguage) {
  std::string name = chooseLanguageName(uiLanguageId, rememberedLanguage);
  // Falls back to English when the chosen file is not embedded; the returned name then says
  // "English".
  if (!LoadLanguage(language, name)) {
    name = "English";
    LoadLanguage(language, name);
  }
  return name;
}

std::string ChooseStartLanguage(TLanguage& language, Machine& machine,
                                const std::filesystem::path& mainIni) {
  return ChooseStartLanguage(language, GetUILanguageId(machine), readRememberedLanguage(mainIni));
}

bool SaveLanguage(const std::filesystem::path& mainIni, std::string_view internalName) {
  // A known name takes the table's spelling; any other name is written as given.
  const std::string_view name = canonicalLanguageName(internalName).value_or(internalName);
  TSafeIniFile ini(mainIni);
  // When the ini reports NeverSave, nothing is written and the result is false.
  if (ini.NeverSave()) return false;
  ini.WriteString(kMainSection, kLanguageKey, ProductSpelling(name));
  return ini.UpdateFile();
}

}  // namespace kvr
