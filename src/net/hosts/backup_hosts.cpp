/*
 * Finds the backup hosts for a service key: a per-context BackupHostLists holds two document
 * locations under a mutex, and GetBakBaseUrlList reads a fresh disk cache, else fetches the
 * document from each location in order and caches the first non-empty one, else falls back to the
 * cache at any age. In test mode (LocalTest=1 in Testupdate.ini) a local JSON file overrides the
 * document. The country used to pick hosts comes from the document's syscfg, a test setting, a
 * saved or IP-looked-up code, or the system locale, and SelectBackupHosts makes the final choice.
 */
#include "net/hosts/backup_hosts.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/ini_file.h"
#include "base/md5.h"
#include "base/text.h"
#include "net/hosts/bak_list_document.h"
#include "net/hosts/country_cache.h"
#include "net/hosts/locale_country.h"
#include "net/http/http_context.h"
#include "net/http/http_request.h"
#include "platform/machine.h"

namespace kvr {
namespace {

constexpr int kCsidlCommonAppData = 35;
constexpr const char* kTestSettingsFile = "Testupdate.ini";
constexpr const char* kTestListFile = "AntiBan_TestList.json";

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  // Each host ends with CRLF; the result is used only for the log.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string folderOf(const std::string& windowsPath) {
  // The folder keeps its trailing backslash, e.g. C:\App\prog.exe gives C:\App\; a path without a
  // backslash gives an empty folder, so findTestFile then tries the bare name.
  const std::size_t slash = windowsPath.find_last_of('\\');
  return slash == std::string::npos ? std::string() : windowsPath.substr(0, slash + 1);
}

bool isIpText(const std::string& ip) {
  for (const char c : ip) {
    // Only hex digits, dots and colons pass, so the text cannot add path or query parts to the
    // look-up URLs; the empty string also passes and means the caller's own address.
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '.' && c != ':') return false;
  }
  return ip.size() <= 45;
}

}  // namespace

BackupHostLists& backupHostsOf(HttpContext& context) {
  return context.backupHosts([&context] { return std::make_shared<BackupHostLists>(context); });
}

BackupHostLists::BackupHostLists(HttpContext& context) : context_(context) {
  SetListObject(builtin_hosts::kBakListObject);
}

void BackupHostLists::SetListObject(const std::string& objectName) {
  const HttpSettings& settings = context_.settings();
  std::lock_guard lock(mutex_);
  // Store 1 comes first, so GetBakBaseUrlList fetches from it before store 2; the lock keeps
  // ListLocations from reading the vector mid-assignment.
  locations_ = {settings.bakListStore1 + objectName, settings.bakListStore2 + objectName};
}

std::vector<std::string> BackupHostLists::ListLocations() const {
  std::lock_guard lock(mutex_);
  // A copy is returned so callers iterate without holding the lock.
  return locations_;
}

std::filesystem::path BackupHostLists::CacheFilePath() const {
  const std::vector<std::string> locations = ListLocations();
  // The key joins the locations as "|a|b|" and the name takes the first and last four hex digits
  // of its MD5, eight in all, so each pair of locations gets its own cache file.
  std::string key = "|";
  for (const std::string& location : locations) key += location + "|";
  const std::string hash = Md5Hex(key);
  const std::string name = hash.substr(0, 4) + hash.substr(hash.size() - 4);

  const std::string& cacheFolder = context_.settings().cacheFolder;
  if (cacheFolder.empty()) return {};
  Machine& machine = context_.machine();
  // Falls back from this shell folder to the ProgramData environment variable, then to a fixed
  // C:\ProgramData.
  std::string folder = machine.shellFolder(kCsidlCommonAppData);
  if (folder.empty()) folder = machine.environment("ProgramData");
  if (folder.empty()) folder = "C:\\ProgramData";
  // Dropped so the join below never doubles the backslash.
  if (folder.back() == '\\') folder.pop_back();
  return machine.hostPath(folder + "\\" + cacheFolder + "\\" + name + ".dat");
}

std::string BackupHostLists::readCache(const std::filesystem::path& path, bool freshOnly) const {
  if (path.empty()) return {};
  if (freshOnly) {
    std::error_code error;
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return {};
    // Age is measured on the settings clock against the file's write time; older than
    // kBakListCacheLifetime, seven days, counts as stale.
    const auto age =
        context_.settings().clock->systemNow() - std::chrono::file_clock::to_sys(written);
    if (age > kBakListCacheLifetime) return {};
  }
  // The scrambled file may be up to twice kMaxBakListBytes; a failed read yields no cache.
  const auto scrambled = readFileLimited(path, 2 * kMaxBakListBytes);
  if (!scrambled) return {};
  std::string text = trimControl(DecodeScrambled(trimControl(*scrambled)));
  // A damaged cache is no document; the storage services are asked instead.
  if (text.empty() || !parseJsonBounded(text)) return {};
  return text;
}

void BackupHostLists::writeCache(const std::filesystem::path& path, const std::string& text) const {
  if (path.empty()) return;
  std::error_code error;
  // When the folder cannot be made the document simply goes uncached and no error reaches the
  // caller.
  if (!ensureFolder(path.parent_path(), error)) return;
  // Atomic: threads that read or write the cache at the same time see a whole file.
  writeFileAtomically(path, EncodeScrambled(text), error);
}

std::filesystem::path BackupHostLists::findTestFile(const std::string& name) const {
  Machine& machine = context_.machine();
  // The program's folder is checked before C:\, so a file beside the program wins.
  for (const std::string& candidate :
       {folderOf(machine.programFile()) + name, std::string("C:\\") + name}) {
    if (candidate.empty()) continue;
    const std::filesystem::path path = machine.hostPath(candidate);
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(path, error)) return path;
  }
  return {};
}

std::string BackupHostLists::ReadTestSetting(const std::string& section, const std::string& key,
                                             const std::string& defaultValue) {
  const std::filesystem::path file = findTestFile(kTestSettingsFile);
  if (file.empty()) return defaultValue;
  // The INI file is reread on every call, decoded with the machine's ANSI code page.
  const TIniFile ini(file, static_cast<unsigned>(context_.machine().ansiCodePage()));
  return ini.ReadString(section, key, defaultValue);
}

bool BackupHostLists::testMode() {
  // Only the exact value "1" turns test mode on; no file gives "" and leaves it off.
  return ReadTestSetting("AntiBan", "LocalTest", "") == "1";
}

std::vector<std::string> BackupHostLists::GetBakBaseUrlList(int type, const std::string& key,
                                                            bool noCache) {
  context_.log("GetBakBaseUrlList type:" + std::to_string(type) + " ...");
  const std::vector<std::string> locations = ListLocations();
  const std::filesystem::path cache = CacheFilePath();

  std::string text;
  // Order: fresh cache, then each location in turn, then the cache at any age, so an outdated list
  // still beats none.
  if (!noCache) text = readCache(cache, true);
  if (text.empty()) {
    context_.log("GetBakBaseUrlList get list file1");
    for (const std::string& location : locations) {
      text = GetBakListFileContent(location);
      if (!text.empty()) {
        writeCache(cache, text);
        break;
      }
    }
  }
  if (text.empty()) text = readCache(cache, false);

  // The test list replaces whatever was found but is never cached; a read error or an empty file
  // keeps the earlier text.
  if (testMode()) {
    if (const auto file = findTestFile(kTestListFile); !file.empty()) {
      std::error_code error;
      const auto bytes = readFileLimited(file, kMaxBakListBytes, error);
      if (!bytes) {
        context_.log("GetBakBaseUrlList load test list file error. " + error.message());
      } else if (std::string loaded = trimControl(
                     decodeText(*bytes, static_cast<unsigned>(context_.machine().ansiCodePage())));
                 !loaded.empty()) {
        text = std::move(loaded);
        context_.log("GetBakBaseUrlList from AntiBan_TestList.json");
      }
    }
  }

  context_.log("GetBakBaseUrlList get list file parase ret:" + text);
  const auto document = parseJsonBounded(text);
  // An unparsable or non-object document gives no hosts, so the AntiBan requests try only their
  // first URL.
  if (!document || !document->is_object()) return {};

  const auto syscfg = document->find("syscfg");
  const std::string country = ParserSyscfg(syscfg != document->end() ? &*syscfg : nullptr);
  context_.log("ParserSyscfg:" + country);

  std::vector<std::string> hosts = SelectBackupHosts(*document, type, key, country);
  context_.log("GetBakBaseUrlList end." + joinLines(hosts));
  return hosts;
}

std::string BackupHostLists::GetBakListFileContent(const std::string& url) {
  context_.log("GetBakListFileContent " + url);
  HttpRequest request;
  request.url = url;
  request.timeout = context_.settings().requestTimeout;
  std::string bytes;
  const HttpReply reply = PerformHttpRequest(context_, request, bytes);
  // A connection reset after bytes arrived is logged as no error; the value is used only in the
  // log, acceptance rests on reply.usable().
  const int socketError =
      (reply.socketError == kWsaConnReset && !bytes.empty()) ? 0 : reply.socketError;
  context_.log("GetBakListFileContent get list file ret:" + std::to_string(reply.status) +
               " sockerr:" + std::to_string(socketError) +
               " retsize:" + std::to_string(bytes.size()));
  // An error page or a reply cut short is not the document.
  if (!reply.usable()) bytes.clear();
  if (bytes.empty()) {
    context_.log("GetBakListFileContent get list file ret:null");
    return {};
  }
  return DecodeBakListBytes(bytes, static_cast<unsigned>(context_.machine().ansiCodePage()),
                            context_.logHook());
}

std::string BackupHostLists::ParserSyscfg(const nlohmann::json* syscfg) {
  Machine& machine = context_.machine();
  std::string country;
  // The syscfg language match wins; only when it yields nothing are the test setting, the saved or
  // looked-up code and finally the system locale tried, in that order.
  if (syscfg) country = MatchUselan(*syscfg, LocaleCountries(machine));
  if (country.empty()) {
    const bool test = testMode();
    const std::string testCountry = test ? ReadTestSetting("AntiBan", "CountryCode", "") : "";
    // A test CountryCode counts only with exactly two UTF-16 units, e.g. "DE"; anything else falls
    // through to GetCountryCode.
    if (test && utf16Length(testCountry) == 2) {
      country = testCountry;
      context_.log("GetBakBaseUrlList get list file CountryCode2:" + country);
    } else {
      country = GetCountryCode(true);
      context_.log("GetBakBaseUrlList get list file CountryCode:" + country);
    }
    if (country.empty()) country = systemLocaleCountry(machine);
  }
  // The alias is applied to whichever source gave the country.
  if (syscfg) country = ApplyCountryAlias(*syscfg, country);
  return country;
}

std::string BackupHostLists::GetCountryCode(bool useCache) {
  Machine& machine = context_.machine();
  const Clock& clock = *context_.settings().clock;
  if (useCache) {
    if (std::string saved =
            readSavedCountry(machine, context_.settings().cacheRegistryKey, clock.systemNow());
        !saved.empty()) {
      return saved;
    }
  }
  std::string code = GetCountryCodeByIP("");
  // Only a non-empty code is saved, so a failed look-up leaves any earlier saved value alone.
  if (!code.empty())
    saveCountry(machine, context_.settings().cacheRegistryKey, code, clock.systemNow());
  return code;
}

std::string BackupHostLists::GetCountryCodeByIP(const std::string& ip) {
  if (!isIpText(ip)) return {};
  const HttpSettings& settings = context_.settings();
  struct Lookup {
    std::string url;
    const char* member;
  };
  std::vector<Lookup> lookups = {{settings.ipLookup1 + "/" + ip, "country"},
                                 {settings.ipLookup2 + "/json/" + ip, "countryCode"}};
  // The statistics server is asked only for the caller's own address, since its URL carries no IP.
  if (ip.empty()) lookups.push_back({settings.statsServer + "/base-info.php", "country_code"});

  for (const Lookup& lookup : lookups) {
    HttpRequest request;
    request.url = lookup.url;
    request.accept = "application/json";
    // Each service gets its own ipLookupTimeout, so a failing round can take up to three
    // time-outs.
    request.timeout = settings.ipLookupTimeout;
    std::string body;
    const HttpReply reply = PerformHttpRequest(context_, request, body);
    // A failed service, non-object JSON, a missing or non-string member, or a code that normalizes
    // to empty moves on to the next service; the first usable code wins.
    if (!reply.usable()) {
      context_.log("GetCountryCodeByIP error. from " + lookup.url + " msg:" + reply.error);
      continue;
    }
    const auto json = parseJsonBounded(body);
    if (!json || !json->is_object()) continue;
    const auto member = json->find(lookup.member);
    if (member == json->end() || !member->is_string()) continue;
    if (std::string code = normalizeCountryCode(member->get<std::string>()); !code.empty()) {
      return code;
    }
  }
  return {};
}

}  // namespace kvr
