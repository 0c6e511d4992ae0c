/*
 * Decides whether a machine matches an INI rule document by reading its registry. Each uninstall
 * list (machine-wide and per-user, plus the Wow6432Node lists on 64-bit systems) is walked entry
 * by entry. An entry whose Publisher, or else DisplayName, contains the text after a "P_" section
 * name is matched against that section's expressions. When no scan matches, every enabled
 * section's Reg_Path key is opened directly and matched the same way. The first match gives true;
 * a malformed expression or a registry exception ends only the scan it occurs in.
 */
#include "offers/detection_ex.h"

#include <optional>
#include <vector>

#include "base/ini_document.h"
#include "base/text.h"
#include "offers/match_expression.h"
#include "platform/machine.h"
#include "platform/registry.h"

namespace kvr {
namespace {

constexpr std::string_view kUninstallPath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr std::string_view kWowUninstallPath =
    "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The roots a Reg_Path may name. Those the machine has no hive for never open.
std::optional<RegistryHive> ruleRoot(std::string_view name) {
  struct Root {
    std::string_view name;
    std::optional<RegistryHive> hive;
  };
  // Names are compared without regard to case. Roots listed with nullopt are recognised but, like
  // unknown names, give nullopt, so a Reg_Path that names them is skipped.
  static const Root kRoots[] = {
      {"HKEY_CLASSES_ROOT", RegistryHive::ClassesRoot},
      {"HKEY_CURRENT_USER", RegistryHive::CurrentUser},
      {"HKEY_LOCAL_MACHINE", RegistryHive::LocalMachine},
      {"HKEY_USERS", RegistryHive::Users},
      {"HKEY_CURRENT_CONFIG", std::nullopt},
      {"HKEY_DYN_DATA", std::nullopt},
      {"HKEY_PERFORMANCE_DATA", std::nullopt},
  };
  for (const Root& root : kRoots) {
    if (equalsIgnoreCase(root.name, name)) return root.hive;
  }
  return std::nullopt;
}

// A string value of the open key; empty when missing or of another type.
std::string stringValue(TRegistry& registry, const std::string& name) {
  try {
    TRegDataType type = registry.GetDataType(name);
    // Only plain and expandable string values are read; a registry exception from either call
    // gives "", the same as a missing value.
    if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString) return {};
    return registry.ReadString(name);
  } catch (const ERegistryException&) {
    return {};
  }
}

// Error ends a scan just as Match does, but it does not count as a match.
enum class Outcome { NoMatch, Match, Error };

class RuleScanner {
 public:
  RuleScanner(Machine& machine, const IniDocument& rules, const DetectionTrace& trace)
      : machine_(machine), rules_(rules), trace_(trace), sections_(rules.sectionNames()) {
    for (const std::string& section : sections_) {
      // The prefix is tested without regard to case, and the rest is lowered once here so that
      // lookups lower only the subject. publishers_ points into sections_, which must not change
      // after construction.
      if (section.size() >= 2 && equalsIgnoreCase(section.substr(0, 2), "P_")) {
        publishers_.push_back({&section, toLower(section.substr(2))});
      }
    }
  }

  bool enabled(const std::string& rule) const {
    // A missing Enable counts as on; any value other than exactly "1", such as "0" or "yes", turns
    // the rule off.
    return rules_.value(rule, "Enable").value_or("1") == "1";
  }

  // The rule's expressions against the values of the open key.
  Outcome matchValues(const std::string& rule, TRegistry& key) const {
    for (const std::string& name : rules_.keyNames(rule)) {
      if (isReservedRuleKey(name)) continue;
      std::string expression = rules_.value(rule, name).value_or("");
      std::string value = stringValue(key, name);
      // Reserved keys, empty expressions and values that are absent or not strings are skipped. In
      // the rule's key order, the first expression that matches or is malformed decides the
      // outcome.
      if (expression.empty() || value.empty()) continue;
      std::optional<bool> matched = matchExpression(value, expression);
      if (!matched) {
        trace("DetectionEx: malformed expression in [" + rule + "] " + name);
        return Outcome::Error;
      }
      if (*matched) {
        trace("DetectionEx: [" + rule + "] " + name + " matches");
        return Outcome::Match;
      }
    }
    return Outcome::NoMatch;
  }

  // The rule for a publisher: the first "P_" section whose rest occurs in it.
  const std::string* publisherRule(const std::string& subject) const {
    std::string lowered = toLower(subject);
    for (const auto& [section, publisher] : publishers_) {
      // Substring match in file order, first wins: "P_Foo" claims the publisher "Foo Software
      // Ltd", and a section named just "P_" claims every subject.
      if (lowered.find(publisher) != std::string::npos) return section;
    }
    return nullptr;
  }

  Outcome installedPrograms(RegistryHive root, std::string_view path) const {
    TRegistry list(machine_, kKeyRead | kKeyWow64_64Key);
    list.SetRootKey(root);
    // A missing uninstall list means no match; each entry beneath it is then opened on its own.
    if (!list.OpenKeyReadOnly("\\" + std::string(path))) return Outcome::NoMatch;
    std::vector<std::string> names;
    list.GetKeyNames(names);
    for (const std::string& name : names) {
      TRegistry entry(machine_, kKeyRead | kKeyWow64_64Key);
      entry.SetRootKey(root);
      if (!entry.OpenKeyReadOnly("\\" + std::string(path) + "\\" + name)) continue;
      std::string subject = stringValue(entry, "Publisher");
      if (subject.empty()) subject = stringValue(entry, "DisplayName");
      if (subject.empty()) continue;
      const std::string* rule = publisherRule(subject);
      // Only the first publisher rule is tried for an entry; when that rule is disabled or marked
      // NotUnInst, the entry is skipped without trying later rules.
      if (!rule || !enabled(*rule) || rules_.value(*rule, "NotUnInst").value_or("") == "1") {
        continue;
      }
      Outcome outcome = matchValues(*rule, entry);
      if (outcome != Outcome::NoMatch) return outcome;
    }
    return Outcome::NoMatch;
  }

  Outcome directKeys() const {
    for (const std::string& section : sections_) {
      if (!enabled(section)) continue;
      // Every enabled section, publisher rules included, may name a key.
      // "HKEY_LOCAL_MACHINE\SOFTWARE\Foo" opens "\SOFTWARE\Foo" under LocalMachine; a path with no
      // backslash, an unknown root or an empty key path is skipped.
      std::string regPath = rules_.value(section, "Reg_Path").value_or("");
      std::size_t slash = regPath.find('\\');
      if (slash == std::string::npos) continue;
      std::optional<RegistryHive> root = ruleRoot(regPath.substr(0, slash));
      std::string keyPath = regPath.substr(slash + 1);
      if (!root || keyPath.empty()) continue;
      TRegistry key(machine_, kKeyRead | kKeyWow64_64Key);
      key.SetRootKey(*root);
      if (!key.OpenKeyReadOnly("\\" + keyPath)) continue;
      Outcome outcome = matchValues(section, key);
      if (outcome != Outcome::NoMatch) return outcome;
    }
    return Outcome::NoMatch;
  }

 private:
  void trace(const std::string& line) const {
    if (trace_) trace_(line);
  }

  Machine& machine_;
  const IniDocument& rules_;
  const DetectionTrace& trace_;
  std::vector<std::string> sections_;
  // The "P_" rules in file order with the publisher text they look for, lower-cased.
  std::vector<std::pair<const std::string*, std::string>> publishers_;
};

}  // namespace

bool isReservedRuleKey(std::string_view key) {
  static constexpr std::string_view kReserved[] = {
      "Enable",           "NotUnInst",        "Reg_Path",  "URL",
      "Help_Ver_DispVer", "Help_Ver_NameVer", "DeleteReg", "#"};
  for (std::string_view reserved : kReserved) {
    if (equalsIgnoreCase(key, reserved)) return true;
  }
  // Besides the listed names, any key beginning with "URL_" in any letter case, such as "url_2",
  // is a setting of the rule rather than an expression.
  return key.size() >= 4 && equalsIgnoreCase(key.substr(0, 4), "URL_");
}

bool DetectionEx(Machine& machine, std::string_view ruleText, const DetectionTrace& trace) {
  if (trace) trace("DetectionEx  " + std::string(ruleText.substr(0, 4096)));
  if (ruleText.empty()) return false;
  IniDocument rules;
  rules.parse(ruleText);
  RuleScanner scanner(machine, rules, trace);
  const bool x64 = machine.is64BitOs();
  struct Scan {
    RegistryHive root;
    std::string_view path;
    bool only64;
  };
  // The machine-wide lists come before the user's; each Wow6432Node list is scanned only on a
  // 64-bit system.
  const Scan scans[] = {
      {RegistryHive::LocalMachine, kUninstallPath, false},
      {RegistryHive::LocalMachine, kWowUninstallPath, true},
      {RegistryHive::CurrentUser, kUninstallPath, false},
      {RegistryHive::CurrentUser, kWowUninstallPath, true},
  };
  for (const Scan& scan : scans) {
    if (scan.only64 && !x64) continue;
    // A scan that meets a malformed expression ends; the next one still runs.
    try {
      // Only Match ends the search; NoMatch and Error both go on to the next scan.
      if (scanner.installedPrograms(scan.root, scan.path) == Outcome::Match) return true;
    } catch (const std::exception&) {
      // A registry failure ends this scan only.
    }
  }
  try {
    // Direct keys are tried only after every uninstall scan; an exception here gives false.
    return scanner.directKeys() == Outcome::Match;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kvr
