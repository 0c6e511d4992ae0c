// The offer configuration "installer.upt": the order lists, the page limits, the offer
// downloader's configuration URL, the statistics endpoints and one section per candidate offer.
// Read once from the unpacked archive; every value is the server's and is treated as such.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/ext_ini_file.h"
#include "offers/offer_list.h"

namespace kvr {

// The largest configuration text taken (it is held in memory whole).
inline constexpr std::size_t kMaxOfferConfigBytes = 4 * 1024 * 1024;
// Order lists longer than this are cut: the selection walks them more than once.
inline constexpr std::size_t kMaxOrderItems = 256;

// True when a list split by splitOfferList holds item, letter case ignored.
bool orderListHas(const std::vector<std::string>& list, std::string_view item);

class OfferConfig {
 public:
  // The text of the configuration file (a byte-order mark selects the encoding, else
  // ansiCodePage). False when the text is empty or too large: the configuration stays empty.
  bool load(std::string_view bytes, unsigned ansiCodePage);

  bool empty() const { return ini_.Document().empty(); }

  // [Order]
  std::vector<std::string> welcomeOrder() const;  // W_order
  std::vector<std::string> pageOrder() const;     // Aw_order
  bool showNext() const;                          // Shw_next, false
  int showNextDeep() const;                       // Shw_next_deep, 2
  std::string styleDocument() const;              // Shw_Style
  // [Download] Inst_url
  std::string installUrl() const;
  // [Stat]
  std::string statUrl(const std::string& defaultUrl) const;
  std::string statNewUrl() const;
  std::string statAppWelcome() const;  // Stat_app_w, "ins_w"
  std::string statAppPage() const;     // Stat_app_aw, "ins_aw"

  // One candidate offer's section.
  bool hasSection(std::string_view section) const;
  std::string text(std::string_view section, std::string_view key,
                   std::string_view defaultValue = {}) const;
  int integer(std::string_view section, std::string_view key, int defaultValue) const;
  bool flag(std::string_view section, std::string_view key, bool defaultValue) const;

  const TExtIniFile& ini() const { return ini_; }

 private:
  TExtIniFile ini_;
};

}  // namespace kvr
