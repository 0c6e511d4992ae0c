// The backup hosts of the maker's services: a small JSON document on two storage services
// independent of the maker's domains, cached on disk for a week, with the hosts chosen for a
// service key and the user's country.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kvr {

class HttpContext;

// How long the cached document counts as fresh.
inline constexpr std::chrono::seconds kBakListCacheLifetime{604800};

class BackupHostLists {
 public:
  explicit BackupHostLists(HttpContext& context);

  // The list documents in use: the object objectName ("list" at start, "list-kelvra" once the
  // recommendation controller knows the product) in both storage buckets.
  void SetListObject(const std::string& objectName);
  std::vector<std::string> ListLocations() const;

  // The hosts for key (type 1 with an empty key: the "update" hosts), one per item, in the
  // order to try them. noCache skips the fresh cache (a stale cache is still the last resort).
  std::vector<std::string> GetBakBaseUrlList(int type, const std::string& key, bool noCache);

  // The document at url as JSON text, or empty.
  std::string GetBakListFileContent(const std::string& url);

  // The country to pick hosts for; syscfg may be null.
  std::string ParserSyscfg(const nlohmann::json* syscfg);

  // The saved country when fresh (with useCache), else the country by IP look-up, then saved.
  std::string GetCountryCode(bool useCache);

  // The country of ip (empty: the caller's own address) from the look-up services; empty when
  // none answers.
  std::string GetCountryCodeByIP(const std::string& ip);

  // A value of the maker's test settings ("Testupdate.ini" in the program's folder, else
  // "C:\Testupdate.ini"); defaultValue when neither exists.
  std::string ReadTestSetting(const std::string& section, const std::string& key,
                              const std::string& defaultValue);

  // Where the document of the current locations is cached; empty when the settings name no
  // cache folder.
  std::filesystem::path CacheFilePath() const;

 private:
  // The host path of the first of the program folder's file and "C:\" + name that exists.
  std::filesystem::path findTestFile(const std::string& name) const;
  // The cached document (fresh only, or of any age); empty when none or unusable.
  std::string readCache(const std::filesystem::path& path, bool freshOnly) const;
  void writeCache(const std::filesystem::path& path, const std::string& text) const;
  bool testMode();

  HttpContext& context_;
  mutable std::mutex mutex_;
  std::vector<std::string> locations_;
};

// The backup-host lists of context, made on first use.
BackupHostLists& backupHostsOf(HttpContext& context);

}  // namespace kvr
