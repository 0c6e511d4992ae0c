/*
 * Decides whether one candidate offer may be shown. readRecBaseInfo turns the offer's INI section
 * into a TRecBaseInfo, and IsNeedRecommend runs a fixed chain of steps on it, stopping at the
 * first one that fails. Each step traces its name, with " failed" added when it fails, through the
 * context's optional callback. The steps read the registry through TRegistry, the shown-offers
 * record file, the machine's Windows version, architecture and languages, and last a rule file
 * fetched over HTTP and evaluated by DetectionEx. Most steps pass when their data is missing or
 * unreadable; the OS-version step fails when the Windows code is empty.
 */
#include "offers/detection_rules.h"

#include <optional>
#include <vector>

#include "base/atomic_file.h"
#include "base/ini_document.h"
#include "base/text.h"
#include "install/attribution.h"
#include "offers/detection_ex.h"
#include "offers/offer_list.h"
#include "offers/rule_file.h"
#include "offers/version_compare.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "platform/system_info.h"

namespace kvr {
namespace {

// Forwards the line only when a trace callback is set, so every step can trace without checking
// first.
void trace(const DetectionContext& context, const std::string& line) {
  if (context.trace) context.trace(line);
}

// Only an absent key yields defaultValue; a key that is present but empty yields the empty string.
std::string text(const IniDocument& ini, const std::string& section, std::string_view key,
                 std::string_view defaultValue = {}) {
  return ini.value(section, key).value_or(std::string(defaultValue));
}

// An absent key gives the default directly, and a present value goes through parseIniInteger with
// the same default; e.g. a missing Chk_arch gives 2.
int number(const IniDocument& ini, const std::string& section, std::string_view key,
           int defaultValue) {
  std::optional<std::string> value = ini.value(section, key);
  return value ? parseIniInteger(*value, defaultValue) : defaultValue;
}

// The registry of the product being installed, by product code. Only this program's row.
std::optional<std::string_view> productKeyOf(const std::string& productCode) {
  // Only the code KVR, in any case, maps to a key. Any other code yields none, and then the
  // Chk_license step always passes because no status is read.
  if (equalsIgnoreCase(productCode, "KVR")) return kProductMachineKey;
  return std::nullopt;
}

// "HKEY_LOCAL_MACHINE" and its like; limited to the roots a step accepts.
std::optional<RegistryHive> namedRoot(std::string_view name,
                                      std::initializer_list<RegistryHive> accepted) {
  // At most one name can match, so the order of these tests does not matter. An unknown name, or a
  // root missing from accepted, gives nullopt; e.g. CheckInstall refuses HKEY_CLASSES_ROOT.
  std::optional<RegistryHive> hive;
  if (equalsIgnoreCase(name, "HKEY_CLASSES_ROOT")) hive = RegistryHive::ClassesRoot;
  if (equalsIgnoreCase(name, "HKEY_CURRENT_USER")) hive = RegistryHive::CurrentUser;
  if (equalsIgnoreCase(name, "HKEY_LOCAL_MACHINE")) hive = RegistryHive::LocalMachine;
  if (equalsIgnoreCase(name, "HKEY_USERS")) hive = RegistryHive::Users;
  if (!hive) return std::nullopt;
  for (RegistryHive h : accepted) {
    if (h == *hive) return hive;
  }
  return std::nullopt;
}

// Splits at every ";", keeping blanks and empty parts.
std::vector<std::string> splitKeepingEmpty(std::string_view text) {
  // "a;;c" gives three parts with an empty middle one. Text without ';' gives one part, and an
  // empty string gives one empty part.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Passes the verdict through unchanged, so a caller can test a step and trace it in one
// expression.
bool stepPasses(const DetectionContext& context, const char* name, bool passed) {
  trace(context, std::string(name) + (passed ? "" : " failed"));
  return passed;
}

}  // namespace

// Only the version bounds and ProductVersion are trimmed of control characters; the other strings
// are kept as read. appver is read only when a version list is given, and otherwise stays empty
// unless the caller sets it.
TRecBaseInfo readRecBaseInfo(const IniDocument& config, const std::string& section,
                             const std::string& productCode, const std::string& productVersion,
                             const IniDocument* versionList) {
  TRecBaseInfo info;
  info.ProductVersion = trimControl(productVersion);
  info.ProductCode = productCode;
  info.Section = section;
  info.Chk_ver_min = trimControl(text(config, section, "Chk_ver_min"));
  info.Chk_ver_max = trimControl(text(config, section, "Chk_ver_max"));
  info.Chk_ver_notshow = text(config, section, "Chk_ver_notshow");
  info.Chk_license = text(config, section, "Chk_license", "1");
  info.Chk_os_ver = text(config, section, "Chk_os_ver");
  info.Chk_arch = number(config, section, "Chk_arch", 2);
  info.Version = text(config, section, "Version");
  info.Comparadight = number(config, section, "Comparadight", 1);
  if (versionList) info.appver = text(*versionList, "Product_P", section + "_version");
  info.Chk_lcid = number(config, section, "Chk_lcid", 0);
  info.Chk_lcid_list = text(config, section, "Chk_lcid_list");
  info.Chk_uiid = number(config, section, "Chk_uiid", 0);
  info.Chk_uiid_list = text(config, section, "Chk_uiid_list");
  info.Chk_reg_unver = text(config, section, "Chk_reg_unver");
  // Fills slots 0 to 9 from the keys Chk_reg0 to Chk_reg9. A missing key leaves an empty slot,
  // which CheckInstall skips.
  for (std::size_t i = 0; i < info.Chk_reg.size(); ++i) {
    info.Chk_reg[i] = text(config, section, "Chk_reg" + std::to_string(i));
  }
  info.Chk_av = text(config, section, "Chk_av");
  return info;
}

// Empty when the common application-data folder is unknown; CheckLastRecVer then passes.
std::string shownOffersRecordPath(Machine& machine) {
  TAppFrame frame(machine);
  if (frame.CommonAppData().empty()) return {};
  return frame.CommonAppData() + "\\Kelvra\\kelvrapromotion.ini";
}

// For "Windows 8", version 6.3 gives "63" and any other version gives "62". A "Windows 10" name
// with build 22000 or later counts as "110", e.g. build 22621 gives "110" and build 19045 gives
// "100". An unlisted name gives empty, which fails any non-empty Chk_os_ver.
std::string windowsCode(const Machine& machine) {
  const std::string name = GetWindowsName(machine, true);
  const WindowsVersion version = GetTrueVersion(machine);
  if (name == "Windows XP") return "51";
  if (name == "Windows Vista") return "60";
  if (name == "Windows 7") return "61";
  if (name == "Windows 8") return version.major == 6 && version.minor == 3 ? "63" : "62";
  if (name == "Windows 10") return version.build >= 22000 ? "110" : "100";
  if (name == "Windows 11") return "110";
  return {};
}

// Fails when the installing product's version equals any listed version, compared with -1 as the
// third argument. An empty list passes.
bool CheckSameVerList(const TRecBaseInfo& info) {
  for (const std::string& item : splitOfferList(info.Chk_ver_notshow)) {
    if (compareOfferVersions(info.ProductVersion, item, -1) == 0) return false;
  }
  return true;
}

// Reads the record with at most kMaxIniFileBytes bytes, decoded with the machine's ANSI code page,
// and looks up ProductCode + "_Install" in the offer's section. Passes only when the offer's
// Version compares greater than that value, with Comparadight as the third argument; an equal or
// older Version fails. An empty Version, a missing or unreadable file, or a missing value all
// pass.
bool CheckLastRecVer(const TRecBaseInfo& info, const DetectionContext& context) {
  if (info.Version.empty() || context.shownOffersFile.empty()) return true;
  std::filesystem::path file = context.machine.hostPath(context.shownOffersFile);
  if (file.empty()) return true;
  std::optional<std::string> bytes = readFileLimited(file, kMaxIniFileBytes);
  if (!bytes) return true;
  IniDocument record;
  record.parseBytes(*bytes, static_cast<unsigned>(context.machine.ansiCodePage()));
  std::string recorded = trimControl(
      record.value(info.Section, info.ProductCode + "_Install").value_or(std::string()));
  if (recorded.empty()) return true;
  return compareOfferVersions(info.Version, recorded, info.Comparadight) > 0;
}

// Chk_reg_unver must split into exactly three parts: root, key path and value name. Any other
// count leaves installed empty, and the step passes. Otherwise the offer passes only when appver
// is newer than the installed version, so an offered product already at or above appver drops the
// offer.
bool CheckUninstallVersion(const TRecBaseInfo& info, const DetectionContext& context) {
  trace(context,
        "CheckUninstallVersion appver:" + info.appver + " Chk_reg_unver:" + info.Chk_reg_unver);
  std::string installed;
  std::vector<std::string> parts = splitOfferList(info.Chk_reg_unver);
  if (parts.size() == 3) {
    std::optional<RegistryHive> root =
        namedRoot(parts[0], {RegistryHive::ClassesRoot, RegistryHive::CurrentUser,
                             RegistryHive::LocalMachine, RegistryHive::Users});
    if (root) {
      // On a 64-bit OS the 32-bit registry view is read; on a 32-bit OS plain read access is used.
      std::uint32_t access = kKeyRead | (context.machine.is64BitOs() ? kKeyWow64_32Key : 0);
      TRegistry registry(context.machine, access);
      registry.SetRootKey(*root);
      try {
        if (registry.OpenKeyReadOnly("\\" + parts[1]) && registry.ValueExists(parts[2])) {
          installed = trimControl(registry.ReadValueAsText(parts[2], false));
        }
      } catch (const std::exception&) {
        installed.clear();
      }
    }
  }
  trace(context, "CheckUninstallVersion Chk_reg_unver:" + installed);
  if (installed.empty() || info.appver.empty()) return true;
  return compareOfferVersions(info.appver, installed, info.Comparadight) > 0;
}

// Fails at the first Chk_reg entry whose key opens and whose value exists, meaning the offered
// product is found on the machine. An entry needs at least three ';'-separated parts (root, key
// path, value name); extra parts are ignored.
bool CheckInstall(const TRecBaseInfo& info, const DetectionContext& context) {
  for (const std::string& entry : info.Chk_reg) {
    if (entry.empty()) continue;
    std::vector<std::string> parts = splitKeepingEmpty(entry);
    if (parts.size() < 3) continue;
    // Other roots are not supported: such an entry never hits.
    std::optional<RegistryHive> root = namedRoot(
        parts[0], {RegistryHive::LocalMachine, RegistryHive::CurrentUser, RegistryHive::Users});
    if (!root) continue;
    try {
      TRegistry registry(context.machine, kKeyRead);
      registry.SetRootKey(*root);
      bool opened = registry.OpenKeyReadOnly("\\" + parts[1]);
      // The 64-bit view is tried only when the key failed to open. A key that opens in the default
      // view but lacks the value is not looked up again.
      if (!opened && context.machine.is64BitOs()) {
        registry.SetAccess(kKeyRead | kKeyWow64_64Key);
        opened = registry.OpenKeyReadOnly("\\" + parts[1]);
      }
      if (opened && registry.ValueExists(parts[2])) {
        trace(context, "CheckInstall: " + entry);
        return false;
      }
    } catch (const std::exception&) {
      // An entry that cannot be read does not hit.
    }
  }
  return true;
}

// Fails when DetectionEx finds the software that the rule file names. An empty Chk_av, a null HTTP
// context or a failed fetch all pass. With a shared RuleFileCache, repeated URLs within one
// selection are fetched once.
bool CheckMalware(const TRecBaseInfo& info, const DetectionContext& context) {
  if (info.Chk_av.empty()) return true;
  if (!context.http) return true;
  std::optional<std::string> rules =
      context.ruleFiles ? context.ruleFiles->get(*context.http, context.machine, info.Chk_av)
                        : fetchRuleFile(*context.http, context.machine, info.Chk_av);
  if (!rules) {
    // No fresh rules: nothing is detected. A copy from an earlier fetch is not evaluated.
    trace(context, "CheckMalware: no rule file from " + info.Chk_av);
    return true;
  }
  return !DetectionEx(context.machine, *rules, context.trace);
}

// Stops at the first failing step, so later steps are skipped: the registry reads, the record file
// and the network fetch in CheckMalware.
bool IsNeedRecommend(const TRecBaseInfo& info, const DetectionContext& context) {
  trace(context, "Order: " + info.Section);
  trace(context, "ProductVersion: " + info.ProductVersion);

  // Both bounds are inclusive, and an empty bound is not checked; e.g. min 2.0 and max 3.0 accept
  // 2.5 and 3.0 and reject 3.1.
  if (!stepPasses(context, "Chk_ver_min",
                  info.Chk_ver_min.empty() ||
                      compareOfferVersions(info.ProductVersion, info.Chk_ver_min, -1) >= 0)) {
    return false;
  }
  if (!stepPasses(context, "Chk_ver_max",
                  info.Chk_ver_max.empty() ||
                      compareOfferVersions(info.ProductVersion, info.Chk_ver_max, -1) <= 0)) {
    return false;
  }
  if (!stepPasses(context, "CheckSameVerList", CheckSameVerList(info))) return false;

  // The product's status: pass without one, else only for a listed status.
  std::string status;
  // Status is read from HKEY_LOCAL_MACHINE in the default registry view only. A read that throws
  // counts as having no status.
  if (std::optional<std::string_view> key = productKeyOf(info.ProductCode)) {
    TRegistry registry(context.machine, kKeyRead);
    registry.SetRootKey(RegistryHive::LocalMachine);
    try {
      if (registry.OpenKeyReadOnly("\\" + std::string(*key)) && registry.ValueExists("Status")) {
        status = registry.ReadValueAsText("Status", false);
      }
    } catch (const std::exception&) {
      status.clear();
    }
  }
  // Chk_license defaults to "1", so when a status is present only a status listed there passes.
  if (!stepPasses(context, "Chk_license", status.empty() || isListed(info.Chk_license, status))) {
    return false;
  }

  if (!info.Chk_os_ver.empty()) {
    std::string code = windowsCode(context.machine);
    trace(context, "WinVer  " + code);
    if (!stepPasses(context, "Chk_os_ver", !code.empty() && isListed(info.Chk_os_ver, code))) {
      return false;
    }
  }
  const bool x64 = context.machine.is64BitOs();
  // Chk_arch 1 rejects 64-bit systems, 2 (the default) rejects 32-bit systems, and any other value
  // accepts both.
  if (!stepPasses(context, "Chk_arch",
                  !((info.Chk_arch == 1 && x64) || (info.Chk_arch == 2 && !x64)))) {
    return false;
  }
  if (!stepPasses(context, "CheckLastRecVer", CheckLastRecVer(info, context))) return false;
  if (!stepPasses(context, "CheckUninstallVersion", CheckUninstallVersion(info, context))) {
    return false;
  }
  // Only the low 16 bits of the system locale are compared, as decimal text; e.g. a locale value
  // of 0x0409 is looked up as "1033".
  const std::string lcid = std::to_string(context.machine.systemLocale() & 0xFFFF);
  // Chk_lcid 1 requires the locale to be in Chk_lcid_list, 2 requires it to be absent from it, and
  // 0 or any other value skips the test. Chk_uiid below works the same way for the UI language.
  if (!stepPasses(context, "Chk_lcid",
                  !((info.Chk_lcid == 1 && !isListed(info.Chk_lcid_list, lcid)) ||
                    (info.Chk_lcid == 2 && isListed(info.Chk_lcid_list, lcid))))) {
    return false;
  }
  const std::string uiid = std::to_string(context.machine.userUiLanguage());
  if (!stepPasses(context, "Chk_uiid",
                  !((info.Chk_uiid == 1 && !isListed(info.Chk_uiid_list, uiid)) ||
                    (info.Chk_uiid == 2 && isListed(info.Chk_uiid_list, uiid))))) {
    return false;
  }
  // Reached only when every earlier step passed, so the rule file is fetched only for offers that
  // are still eligible.
  if (!stepPasses(context, "CheckInstall", CheckInstall(info, context))) return false;
  if (!stepPasses(context, "CheckMalware", CheckMalware(info, context))) return false;
  trace(context, "Success");
  return true;
}

}  // namespace kvr
