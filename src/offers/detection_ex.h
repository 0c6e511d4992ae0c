// DetectionEx: whether software that a detection rule file names is present on this machine.
// The rule file is an INI text; every section is a rule. A rule named "P_" + publisher applies to
// the installed-programs entries whose publisher (or display name) contains that text; any rule
// with a Reg_Path examines that key directly. Every other key of a rule is a match expression
// for the registry value of its name.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kvr {

class Machine;

using DetectionTrace = std::function<void(const std::string&)>;

// True when a rule matches. The installed-programs keys of HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER (and their Wow6432Node twins on 64-bit Windows) are scanned, then the
// rules' own keys. A malformed expression ends the scan it occurs in without a match; the
// remaining scans still run.
bool DetectionEx(Machine& machine, std::string_view ruleText, const DetectionTrace& trace = {});

// Rule keys that are never match expressions: the rule's own settings (Enable, NotUnInst,
// Reg_Path), URL and URL_*, Help_Ver_DispVer, Help_Ver_NameVer, DeleteReg and "#".
bool isReservedRuleKey(std::string_view key);

}  // namespace kvr
