// Offer archives from a readable description: the offer configuration "installer.upt" (order,
// download, statistics, style and one section per offer with its keys, its packed texts and its
// picture and rule addresses) packed into an encrypted ZLB archive, plus the files that are
// served beside it: the pictures, the rule files and the published-versions list.
//
// The description is JSON (see resources/demo-offers/offers.json):
//   "order":        W_order and Aw_order (arrays of sections), Shw_next, Shw_next_deep
//   "download":     Inst_url
//   "stat":         Stat_url, Stat_New_url, Stat_app_w, Stat_app_aw
//   "style" or "style_file": the style document (JSON object, or a file holding one)
//   "version_list": section -> latest published version (written as appver-ac.upt)
//   "offers":       array of {"section", "keys": {...}, "rules": file, "rules_url": URL,
//                   "texts": {"welcome"|"combination"|"after_welcome": {language: {field: text,
//                   "bullets": [..], "image": file or URL, "icon": file or URL}}}}
// Key values: texts as they are, numbers in decimal, true/false as 1/0, arrays joined by ";".
// Files are relative to the description; each is copied into the output folder and its address
// is the base URL followed by "/" and the file's name.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvr {

struct OfferPackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct OfferPackOptions {
  std::filesystem::path description;
  std::filesystem::path outDir;
  std::string baseUrl;  // where the output folder is served; required when files are named
  std::string archiveName = "installer.zlb";
  std::string password;     // empty: the installer's offer archive password
  bool keepConfig = false;  // also write installer.upt as it went into the archive
};

struct OfferPackResult {
  std::filesystem::path archive;
  std::string config;                          // the configuration's text (UTF-8)
  std::vector<std::filesystem::path> written;  // every file written, the archive last
};

// Throws OfferPackError with a message that names what is wrong in the description.
OfferPackResult packOffers(const OfferPackOptions& options);

}  // namespace kvr
