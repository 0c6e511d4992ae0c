// The detection rules over an emulated machine: its registry with both views, its Windows
// version and languages, the shown-offers record and rule files served by the update server.
#include "offers/detection_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "base/clock.h"
#include "offers/detection_ex.h"
#include "offers/rule_file.h"
#include "platform/registry_store.h"
#include "support/net_fixture.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace kvr {
namespace {

using test::NetFixture;

constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

void setValue(Machine& machine, RegistryHive hive, RegistryView view, const std::string& path,
              const std::string& name, const std::string& value) {
  RegistryKey key;
  ASSERT_EQ(machine.registry().openKey(hive, path, view, kKeyAllAccess, true, key), kErrorSuccess)
      << path;
  std::vector<std::uint8_t> data = registryStringData(value);
  ASSERT_EQ(machine.registry().setValue(key, name, kRegSz, data), kErrorSuccess);
}

void setDword(Machine& machine, RegistryHive hive, RegistryView view, const std::string& path,
              const std::string& name, std::uint32_t value) {
  RegistryKey key;
  ASSERT_EQ(machine.registry().openKey(hive, path, view, kKeyAllAccess, true, key), kErrorSuccess);
  std::vector<std::uint8_t> data = registryDwordData(value);
  ASSERT_EQ(machine.registry().setValue(key, name, kRegDword, data), kErrorSuccess);
}

// An installed-programs entry.
void addProgram(Machine& machine, RegistryHive hive, RegistryView view, const std::string& name,
                const std::string& publisher, const std::string& displayName,
                const std::string& extraName = {}, const std::string& extraValue = {}) {
  std::string path = std::string(kUninstall) + name;
  if (!publisher.empty()) setValue(machine, hive, view, path, "Publisher", publisher);
  if (!displayName.empty()) setValue(machine, hive, view, path, "DisplayName", displayName);
  if (!extraName.empty()) setValue(machine, hive, view, path, extraName, extraValue);
}

struct DetectionFixture : ::testing::Test {
  void SetUp() override { net.open(); }
  Machine& machine() { return *net.machine; }
  void reopen64(bool x64) {
    net.config.is64BitOs = x64;
    net.config.processIs32Bit = true;
    net.open();
  }
  NetFixture net;
};

TEST_F(DetectionFixture, PublisherRulesPickTheFirstMatchingSectionAndItsExpressions) {
  addProgram(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, "{1}",
             "ACME Software Ltd", "Example Pro 2.1");
  struct Case {
    const char* name;
    const char* rules;
    bool detected;
  } cases[] = {
      {"second section applies", "[P_foo]\nDisplayName='example'\n[P_acme]\nDisplayName='pro'\n",
       true},
      {"expression decides", "[P_acme]\nDisplayName='example'&not 'pro'\n", false},
      {"first matching section only",
       "[P_acme]\nDisplayName='nothing'\n[P_acme soft]\n"
       "DisplayName='example'\n",
       false},
      {"P_ alone applies to all", "[P_]\nDisplayName='example'\n", true},
      {"disabled rule", "[P_acme]\nEnable=0\nDisplayName='example'\n", false},
      {"not for the installed-programs scan", "[P_acme]\nNotUnInst=1\nDisplayName='example'\n",
       false},
      {"missing value never matches", "[P_acme]\nInstallLocation='c'\n", false},
      {"empty text", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectionEx(machine(), c.rules), c.detected) << c.name;
  }
}

TEST_F(DetectionFixture, SettingsAndReservedKeysAreNeverExpressions) {
  // The entry has values named like the rule's settings: a rule that reads them as
  // expressions ("1" is true) would report this machine.
  std::string path = std::string(kUninstall) + "{2}";
  addProgram(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, "{2}", "ACME", "Tool");
  for (const char* name : {"Enable", "NotUnInst", "Reg_Path", "URL", "URL_Home", "DeleteReg", "#",
                           "Help_Ver_DispVer"}) {
    setValue(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, path, name, "1");
  }
  const char* rules =
      "[P_acme]\nEnable=1\nNotUnInst=0\nReg_Path=\nURL=1\nurl_home=1\nDeleteReg=1\n#=1\n"
      "Help_Ver_DispVer=1\nDisplayName='absent'\n";
  EXPECT_FALSE(DetectionEx(machine(), rules));
  EXPECT_TRUE(isReservedRuleKey("reg_path"));
  EXPECT_FALSE(isReservedRuleKey("URLs"));
}

TEST_F(DetectionFixture, ScansBothViewsAndBothHivesOn64BitWindowsOnly) {
  // Only in the 32-bit view (Wow6432Node), and one under the user's hive.
  addProgram(machine(), RegistryHive::LocalMachine, RegistryView::Bits32, "{32}", "Wow Corp",
             "Wow App");
  addProgram(machine(), RegistryHive::CurrentUser, RegistryView::Bits64, "{u}", "", "User Tool");
  EXPECT_TRUE(DetectionEx(machine(), "[P_wow corp]\nDisplayName='wow'\n"));
  // Without a publisher the display name is the subject.
  EXPECT_TRUE(DetectionEx(machine(), "[P_user]\nDisplayName='tool'\n"));

  reopen64(false);
  addProgram(machine(), RegistryHive::LocalMachine, RegistryView::Bits32, "{x86}", "Old Corp",
             "Old App");
  EXPECT_TRUE(DetectionEx(machine(), "[P_old]\nDisplayName='old'\n"));
}

TEST_F(DetectionFixture, DirectKeysAndAMalformedExpressionEndingOnlyItsScan) {
  setValue(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, "SOFTWARE\\Watcher",
           "Product", "Watcher Antivirus");
  addProgram(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, "{w}", "Watcher", "W");
  addProgram(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, "{z}", "Zed", "Zed");
  struct Case {
    const char* name;
    const char* rules;
    bool detected;
  } cases[] = {
      {"direct key", "[Any]\nReg_Path=HKEY_LOCAL_MACHINE\\SOFTWARE\\Watcher\nProduct='anti'\n",
       true},
      {"root names ignore case",
       "[Any]\nReg_Path=hkey_local_machine\\SOFTWARE\\Watcher\n"
       "Product='anti'\n",
       true},
      {"disabled",
       "[Any]\nEnable=0\nReg_Path=HKEY_LOCAL_MACHINE\\SOFTWARE\\Watcher\n"
       "Product='anti'\n",
       false},
      {"unknown root", "[Any]\nReg_Path=HKLM\\SOFTWARE\\Watcher\nProduct='anti'\n", false},
      {"root without a hive here",
       "[Any]\nReg_Path=HKEY_CURRENT_CONFIG\\SOFTWARE\\Watcher\n"
       "Product='anti'\n",
       false},
      {"missing key", "[Any]\nReg_Path=HKEY_LOCAL_MACHINE\\SOFTWARE\\None\nProduct='anti'\n",
       false},
      // A broken expression ends the scan it meets: the later entry is not examined...
      {"malformed ends its scan", "[P_watcher]\nDisplayName=true(\n[P_zed]\nDisplayName='z'\n",
       false},
      {"without it the later entry matches",
       "[P_watcher]\nDisplayName='q'\n[P_zed]\n"
       "DisplayName='z'\n",
       true},
      // ...but the direct-key scan still runs and matches.
      {"malformed then direct",
       "[P_watcher]\nDisplayName=true(\n"
       "Reg_Path=HKEY_LOCAL_MACHINE\\SOFTWARE\\Watcher\n"
       "Product='virus'\n",
       true},
      {"NotUnInst still allows the direct key",
       "[P_watcher]\nNotUnInst=1\n"
       "Reg_Path=HKEY_LOCAL_MACHINE\\SOFTWARE\\Watcher\n"
       "Product='virus'\n",
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DetectionEx(machine(), c.rules), c.detected) << c.name;
  }
}

// ---- IsNeedRecommend ----------------------------------------------------------------------

const char* kRecord = "C:\\ProgramData\\Kelvra\\kelvrapromotion.ini";

TRecBaseInfo passingInfo() {
  TRecBaseInfo info;
  info.ProductVersion = "4.1.2.7";
  info.ProductCode = "KVR";
  info.Section = "OfferA";
  info.Version = "3.0";
  return info;
}

TEST_F(DetectionFixture, IsNeedRecommendStepByStep) {
  // A 64-bit Windows 10 in Chinese (PRC) with a traditional-Chinese user interface.
  net.config.systemLocale = 2052;
  net.config.userUiLanguage = 1028;
  net.open();
  net.writeMachineFile(kRecord, "[OfferA]\r\nKVR_Install=2.9\r\n[OfferB]\r\nKVR_Install=3.0.5\r\n");
  setValue(machine(), RegistryHive::LocalMachine, RegistryView::Bits32, "SOFTWARE\\Offered",
           "Version", "2.0.1");
  setValue(machine(), RegistryHive::CurrentUser, RegistryView::Bits64, "Software\\Offered",
           "Installed", "");
  DetectionContext context{machine(), nullptr, kRecord, {}};

  struct Case {
    const char* name;
    void (*change)(TRecBaseInfo&);
    bool shown;
  } cases[] = {
      {"all defaults pass", [](TRecBaseInfo&) {}, true},
      {"below the minimum", [](TRecBaseInfo& i) { i.Chk_ver_min = "4.2"; }, false},
      {"minimum by its own parts", [](TRecBaseInfo& i) { i.Chk_ver_min = "4.1"; }, true},
      {"above the maximum", [](TRecBaseInfo& i) { i.Chk_ver_max = "4.0"; }, false},
      {"never for 4.1.x", [](TRecBaseInfo& i) { i.Chk_ver_notshow = "4.1;4.3"; }, false},
      {"not listed windows", [](TRecBaseInfo& i) { i.Chk_os_ver = "61;62"; }, false},
      {"listed windows", [](TRecBaseInfo& i) { i.Chk_os_ver = "61;100"; }, true},
      {"32-bit only", [](TRecBaseInfo& i) { i.Chk_arch = 1; }, false},
      {"any architecture", [](TRecBaseInfo& i) { i.Chk_arch = 0; }, true},
      {"shown version older", [](TRecBaseInfo&) {}, true},
      {"shown at the same part", [](TRecBaseInfo& i) { i.Section = "OfferB"; }, false},
      {"shown, two parts",
       [](TRecBaseInfo& i) {
         i.Section = "OfferB";
         i.Comparadight = 2;
       },
       false},
      {"shown, no parts compared", [](TRecBaseInfo& i) { i.Comparadight = 0; }, false},
      {"never shown", [](TRecBaseInfo& i) { i.Section = "OfferC"; }, true},
      {"installed and current",
       [](TRecBaseInfo& i) {
         i.appver = "2.0.1";
         i.Comparadight = 3;
         i.Chk_reg_unver = "HKEY_LOCAL_MACHINE;SOFTWARE\\Offered;Version";
       },
       false},
      {"installed and older",
       [](TRecBaseInfo& i) {
         i.appver = "2.1";
         i.Comparadight = 3;
         i.Chk_reg_unver = "HKEY_LOCAL_MACHINE;SOFTWARE\\Offered;Version";
       },
       true},
      {"no published version",
       [](TRecBaseInfo& i) { i.Chk_reg_unver = "HKEY_LOCAL_MACHINE;SOFTWARE\\Offered;Version"; },
       true},
      {"installed version read with four items",
       [](TRecBaseInfo& i) {
         i.appver = "2.0.1";
         i.Chk_reg_unver = "HKEY_LOCAL_MACHINE;SOFTWARE\\Offered;Version;x";
       },
       true},
      {"system language excluded",
       [](TRecBaseInfo& i) {
         i.Chk_lcid = 2;
         i.Chk_lcid_list = "2052;1028";
       },
       false},
      {"system language required",
       [](TRecBaseInfo& i) {
         i.Chk_lcid = 1;
         i.Chk_lcid_list = "1033";
       },
       false},
      {"ui language required and listed",
       [](TRecBaseInfo& i) {
         i.Chk_uiid = 1;
         i.Chk_uiid_list = "1028";
       },
       true},
      {"installed mark exists, even empty",
       [](TRecBaseInfo& i) { i.Chk_reg[7] = "HKEY_CURRENT_USER;Software\\Offered;Installed"; },
       false},
      {"64-bit view on the second try",
       [](TRecBaseInfo& i) { i.Chk_reg[0] = "HKEY_LOCAL_MACHINE;SOFTWARE\\Offered64;Mark"; },
       false},
      {"mark missing",
       [](TRecBaseInfo& i) { i.Chk_reg[0] = "HKEY_CURRENT_USER;Software\\Offered;Other"; }, true},
      {"unsupported root",
       [](TRecBaseInfo& i) { i.Chk_reg[0] = "HKEY_CLASSES_ROOT;Offered;Installed"; }, true},
  };
  setValue(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, "SOFTWARE\\Offered64",
           "Mark", "1");
  for (const Case& c : cases) {
    TRecBaseInfo info = passingInfo();
    c.change(info);
    EXPECT_EQ(IsNeedRecommend(info, context), c.shown) << c.name;
  }
}

TEST_F(DetectionFixture, ProductStatusAndArchitectureOfA32BitSystem) {
  reopen64(false);
  DetectionContext context{machine(), nullptr, kRecord, {}};
  TRecBaseInfo info = passingInfo();
  EXPECT_FALSE(IsNeedRecommend(info, context));  // Chk_arch 2: 64-bit only
  info.Chk_arch = 0;
  EXPECT_TRUE(IsNeedRecommend(info, context));

  setDword(machine(), RegistryHive::LocalMachine, RegistryView::Bits32,
           "SOFTWARE\\Kelvra Screen Recorder", "Status", 3);
  EXPECT_FALSE(IsNeedRecommend(info, context));  // status 3 not in the default "1"
  info.Chk_license = "1;3";
  EXPECT_TRUE(IsNeedRecommend(info, context));
}

TEST_F(DetectionFixture, WindowsCodes) {
  struct Case {
    WindowsVersion version;
    const char* code;
  } cases[] = {
      {{6, 1, 7601}, "61"},    {{6, 2, 9200}, "62"}, {{6, 3, 9600}, "63"}, {{10, 0, 19045}, "100"},
      {{10, 0, 22631}, "110"}, {{6, 0, 6002}, "60"}, {{5, 1, 2600}, "51"}, {{5, 0, 2195}, ""},
  };
  for (const Case& c : cases) {
    net.config.version = c.version;
    net.open();
    EXPECT_EQ(windowsCode(machine()), c.code) << c.version.major << "." << c.version.minor;
  }
}

// ---- Rule files -----------------------------------------------------------------------------

TEST_F(DetectionFixture, OnlyAFreshRuleFileIsEvaluatedAndItIsReplacedWhole) {
  test::TempDir served;
  test::writeFileBytes(served / "rules.ini", "[P_acme]\nDisplayName='example'\n");
  test::UpdateServer server({.root = served.path()});
  addProgram(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, "{1}", "ACME",
             "Example Pro");
  DetectionContext context{machine(), &net.http(), kRecord, {}};
  std::filesystem::path stored = machine().hostPath(machine().tempFolder() + "MalwareCfg.ini");

  TRecBaseInfo info = passingInfo();
  info.Chk_av = server.url("/rules.ini");
  EXPECT_FALSE(IsNeedRecommend(info, context));  // the rules find ACME
  EXPECT_EQ(test::readFileBytes(stored), "[P_acme]\nDisplayName='example'\n");

  // Another offer whose rule file is not there: the copy left by the first is not its rules.
  info.Chk_av = server.url("/missing.ini");
  EXPECT_TRUE(IsNeedRecommend(info, context));
  EXPECT_TRUE(std::filesystem::exists(stored));

  // A write that fails before its rename leaves the old copy whole, and the fresh text is
  // still the one evaluated.
  test::writeFileBytes(served / "other.ini", "[P_nobody]\nDisplayName='x'\n");
  setAtomicWriteFaultForTesting([](AtomicWriteStep step, const std::filesystem::path&) {
    return step == AtomicWriteStep::kBeforeRename ? std::make_error_code(std::errc::io_error)
                                                  : std::error_code();
  });
  info.Chk_av = server.url("/other.ini");
  EXPECT_TRUE(IsNeedRecommend(info, context));
  setAtomicWriteFaultForTesting({});
  EXPECT_EQ(test::readFileBytes(stored), "[P_acme]\nDisplayName='example'\n");

  // A rule file cut short could mean something else than the whole one: here the cut drops the
  // "&not 'pro'" that keeps ACME's Pro edition from matching. It is never evaluated.
  test::writeFileBytes(served / "cut.ini", "[P_acme]\nDisplayName='example'&not 'pro'\n");
  server.setFaults("/cut.ini reset-after 30\n");
  info.Chk_av = server.url("/cut.ini");
  EXPECT_TRUE(IsNeedRecommend(info, context));
  std::vector<test::LoggedRequest> requests = server.waitForRequests(4);
  EXPECT_EQ(requests.back().target, "/cut.ini");
  EXPECT_EQ(requests.back().bytes, 30u);  // the cut really came
  server.setFaults("");
  EXPECT_TRUE(IsNeedRecommend(info, context));  // the whole file does not match either

  // Not a web address: nothing is fetched.
  EXPECT_EQ(fetchRuleFile(net.http(), machine(), "file:///etc/passwd"), std::nullopt);
}

TEST_F(DetectionFixture, RuleFilesComeOnceEachWithinOneBudget) {
  test::TempDir served;
  test::writeFileBytes(served / "rules.ini", "[P_acme]\nDisplayName='example'\n");
  test::writeFileBytes(served / "late.ini", "[P_acme]\nDisplayName='example'\n");
  test::UpdateServer server({.root = served.path()});
  addProgram(machine(), RegistryHive::LocalMachine, RegistryView::Bits64, "{1}", "ACME",
             "Example Pro");
  ManualClock clock;
  const auto budget = std::chrono::seconds(60);
  DetectionContext context{machine(), &net.http(), kRecord, {}};
  context.ruleFiles = std::make_shared<RuleFileCache>(budget, clock);
  TRecBaseInfo info = passingInfo();
  info.Chk_av = server.url("/rules.ini");

  // Many offers naming one rule file: one fetch, the same verdict each time.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(IsNeedRecommend(info, context)) << i;
  ASSERT_EQ(server.waitForRequests(1).size(), 1u);

  // Within the budget another rule file is fetched; once it is spent none is.
  clock.advance(budget / 2);
  info.Chk_av = server.url("/late.ini");
  EXPECT_FALSE(IsNeedRecommend(info, context));
  EXPECT_EQ(server.waitForRequests(2).back().target, "/late.ini");
  clock.advance(budget / 2);
  info.Chk_av = server.url("/rules.ini?again");
  EXPECT_TRUE(IsNeedRecommend(info, context)) << "no rules: nothing is detected";
  info.Chk_av = server.url("/late.ini");
  EXPECT_FALSE(IsNeedRecommend(info, context)) << "a rule file already here is still used";
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace kvr
