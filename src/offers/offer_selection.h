// Which offers the installer shows: up to two welcome offers under "Install Now", then an
// ordered list of offer pages, each with one offer or two side by side. The selection walks the
// order lists of the offer configuration and asks the catalog (the offer documents and the
// eligibility rules) about each candidate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "offers/offer_config.h"

namespace kvr {

// The three places an offer's texts are made for.
enum class OfferPlace { kWelcome, kCombo, kSingle };

// One candidate offer as the eligibility rules see it.
struct OfferCandidate {
  const OfferConfig* config = nullptr;  // its keys: [section]
  std::string section;
  std::string productCode;
  std::string productVersion;
  std::string appver;  // the latest published version from the version list; may be empty
};

// What the selection needs to know about a candidate beyond the configuration.
class OfferCatalog {
 public:
  virtual ~OfferCatalog() = default;
  // Reads the style document ([Order] Shw_Style); false when it could not be decoded or parsed.
  virtual bool parseStyle(const std::string& packed) = 0;
  // The candidate may be shown on this machine (the eligibility rules over its section).
  virtual bool isNeedRecommend(const OfferCandidate& candidate) = 0;
  // Reads the candidate's content document ([section] Shw_content); false when it could not be
  // decoded or parsed.
  virtual bool parseContent(const std::string& section, const std::string& packed) = 0;
  // The candidate has usable texts for place in language (English as the fallback): for the
  // welcome panel a check box text, for a page its picture and icon as well.
  virtual bool hasTexts(OfferPlace place, const std::string& section,
                        const std::string& language) = 0;
  // The selection is over: pictures still missing are fetched in the background from now on.
  virtual void selectionDone() {}
};

// Who the offers are selected for.
struct OfferSelectionContext {
  std::string language;
  std::string productCode;
  std::string productVersion;
  // [Product_P] section + "_version": the latest published versions; may be null.
  const TCustomIniFile* versionList = nullptr;
};

// One offer as it was placed. The texts are looked up by section and language when drawn.
struct OfferRecord {
  OfferPlace place = OfferPlace::kWelcome;
  std::string section;
  std::string version;         // Version
  bool checkYes = false;       // CheckYesW (welcome) or CheckYesAw (pages)
  int showType = 0;            // Shw_type
  std::string installSection;  // Inst_section
  int bulletStyle = 1;         // Shw_Bullet_Style (single pages)
  int pageIndex = -1;          // pages only
  bool hasTexts = true;        // false after a language change found none
  // Set by the welcome panel or the page.
  bool picked = false;
  bool install = false;
};

// One offer page: a single offer, or a left and a right offer.
struct OfferPage {
  int index = 0;
  bool twoOffers = false;
  OfferRecord* single = nullptr;
  OfferRecord* left = nullptr;
  OfferRecord* right = nullptr;
  // The page's offers, left first.
  std::vector<OfferRecord*> offers() const;
};

struct OfferSelection {
  std::vector<std::unique_ptr<OfferRecord>> welcome;  // at most two
  std::vector<std::unique_ptr<OfferRecord>> entries;  // the page entries, in order of placing
  std::vector<OfferPage> pages;                       // display order
};

// Welcome offers first, then the pages; a section is placed at most once.
OfferSelection SelectOffers(const OfferConfig& config, OfferCatalog& catalog,
                            const OfferSelectionContext& context);

}  // namespace kvr
