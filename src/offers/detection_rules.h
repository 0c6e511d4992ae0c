// Whether one candidate offer may be shown on this machine (IsNeedRecommend): the version range
// of the product being installed, the product's status, the Windows version and architecture,
// whether this offer version was shown before, whether the offered product is installed or
// current, the system and UI languages, and the offer's detection rule file.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "offers/rule_file.h"

namespace kvr {

class HttpContext;
class IniDocument;
class Machine;

struct TRecBaseInfo {
  std::string ProductVersion;
  std::string ProductCode;
  std::string Section;
  std::string Chk_ver_min;
  std::string Chk_ver_max;
  std::string Chk_ver_notshow;
  std::string Chk_license = "1";
  std::string Chk_os_ver;
  int Chk_arch = 2;
  std::string Version;
  int Comparadight = 1;
  std::string appver;
  int Chk_lcid = 0;
  std::string Chk_lcid_list;
  int Chk_uiid = 0;
  std::string Chk_uiid_list;
  std::string Chk_reg_unver;
  std::array<std::string, 10> Chk_reg;
  std::string Chk_av;
};

// Fills the offer's fields from its section of the offer configuration (absent keys keep their
// defaults); versionList is the published-versions INI (its [Product_P] Section + "_version").
TRecBaseInfo readRecBaseInfo(const IniDocument& config, const std::string& section,
                             const std::string& productCode, const std::string& productVersion,
                             const IniDocument* versionList);

// What the tests need from the machine and the run.
struct DetectionContext {
  Machine& machine;
  HttpContext* http = nullptr;  // fetches rule files; null: no rule file can be had
  // Host path of the shown-offers record; empty: nothing was ever shown.
  std::string shownOffersFile;
  std::function<void(const std::string&)> trace;
  // The selection's rule files, fetched once each within one budget; null: each check fetches.
  std::shared_ptr<RuleFileCache> ruleFiles;
};

// Windows path of the shown-offers record in the common application-data folder.
std::string shownOffersRecordPath(Machine& machine);

// The code of the running Windows: "51", "60", "61", "62", "63", "100", "110" or empty.
std::string windowsCode(const Machine& machine);

bool CheckSameVerList(const TRecBaseInfo& info);
bool CheckLastRecVer(const TRecBaseInfo& info, const DetectionContext& context);
bool CheckUninstallVersion(const TRecBaseInfo& info, const DetectionContext& context);
bool CheckInstall(const TRecBaseInfo& info, const DetectionContext& context);
bool CheckMalware(const TRecBaseInfo& info, const DetectionContext& context);

// True when the offer may be shown: every step passes, in order.
bool IsNeedRecommend(const TRecBaseInfo& info, const DetectionContext& context);

}  // namespace kvr
