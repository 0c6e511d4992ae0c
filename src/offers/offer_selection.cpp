/*
 * Picks the installer's offers in one pass over the configuration. The Selector walks the welcome
 * order list first and then the page order list. Both passes share one list of used sections, so a
 * section placed as a welcome offer is skipped by the page pass. For each candidate the selector
 * asks the catalog whether it may be recommended, has the catalog parse its content document, and
 * then checks for texts in the needed place and language. Page records are owned by the
 * selection's entries vector, and OfferPage holds raw pointers into those heap records.
 */
#include "offers/offer_selection.h"

#include "base/text.h"
#include "platform/debug_trace.h"

namespace kvr {

std::vector<OfferRecord*> OfferPage::offers() const {
  // Left comes before right. A single page returns a one-element vector holding single as it is
  // set.
  if (twoOffers) return {left, right};
  return {single};
}

namespace {

// Caps selectWelcome: the loop stops once two welcome records exist, even if later sections would
// also qualify.
constexpr std::size_t kMaxWelcomeOffers = 2;

// Holds references to the config, the catalog and the context, so it must not outlive them. run is
// for one call only, because it moves result_ out.
class Selector {
 public:
  Selector(const OfferConfig& config, OfferCatalog& catalog, const OfferSelectionContext& context)
      : config_(config), catalog_(catalog), context_(context), language_(context.language) {}

  // Welcome selection must come first, because the sections it marks as used are then skipped by
  // the page pass.
  OfferSelection run() {
    selectWelcome();
    selectPages();
    return std::move(result_);
  }

 private:
  // Membership test over every section already placed, whether as a welcome offer or as a page
  // offer.
  bool used(const std::string& section) const { return orderListHas(used_, section); }

  // Builds a candidate from the section and the product context. appver comes from the version
  // list's [Product_P] key "<section>_version", and stays empty when there is no list. A refusal
  // is traced.
  bool eligible(const std::string& section) {
    OfferCandidate candidate;
    candidate.config = &config_;
    candidate.section = section;
    candidate.productCode = context_.productCode;
    candidate.productVersion = context_.productVersion;
    if (context_.versionList) {
      candidate.appver = context_.versionList->ReadString("Product_P", section + "_version", "");
    }
    if (catalog_.isNeedRecommend(candidate)) return true;
    debugTrace("IsNeedRecommend=false");
    return false;
  }

  // Called before every hasTexts check in this file. Its result is not looked at, so a content
  // document that fails to parse shows up only as missing texts.
  void parseContent(const std::string& section) {
    catalog_.parseContent(section, config_.text(section, "Shw_content"));
  }

  // Copies the section's configured fields into a new record. The check-box key depends on the
  // place: CheckYesW for welcome offers, CheckYesAw for combo and single pages. The defaults are
  // Shw_type 0 and Shw_Bullet_Style 1.
  std::unique_ptr<OfferRecord> record(OfferPlace place, const std::string& section) const {
    auto rec = std::make_unique<OfferRecord>();
    rec->place = place;
    rec->section = section;
    rec->version = config_.text(section, "Version");
    rec->checkYes =
        config_.flag(section, place == OfferPlace::kWelcome ? "CheckYesW" : "CheckYesAw", false);
    rec->showType = config_.integer(section, "Shw_type", 0);
    rec->installSection = config_.text(section, "Inst_section");
    rec->bulletStyle = config_.integer(section, "Shw_Bullet_Style", 1);
    return rec;
  }

  // Sections that are already used, or absent from the config, are skipped. An eligible section
  // without welcome texts is not marked used, so the page pass may still place it. Example: with
  // order A;B;C and all three qualifying, the welcome offers are A and B, and the loop stops
  // before C.
  void selectWelcome() {
    for (const std::string& section : config_.welcomeOrder()) {
      if (used(section) || !config_.hasSection(section)) continue;
      if (eligible(section)) {
        parseContent(section);
        if (catalog_.hasTexts(OfferPlace::kWelcome, section, language_)) {
          used_.push_back(section);
          result_.welcome.push_back(record(OfferPlace::kWelcome, section));
        } else {
          debugTrace(section + "  l_WelcomeLanItem=nil");
        }
      }
      if (result_.welcome.size() >= kMaxWelcomeOffers) break;
    }
  }

  // Marks the section used and appends its record to entries. The returned pointer stays valid
  // through later push_backs, because the record lives on the heap behind its unique_ptr.
  OfferRecord* addEntry(OfferPlace place, const std::string& section, int pageIndex) {
    used_.push_back(section);
    std::unique_ptr<OfferRecord> rec = record(place, section);
    rec->pageIndex = pageIndex;
    OfferRecord* raw = rec.get();
    result_.entries.push_back(std::move(rec));
    return raw;
  }

  // Reads Shw_combination, default false: whether the section may share a page with another offer.
  bool combinable(const std::string& section) const {
    return config_.flag(section, "Shw_combination", false);
  }

  // The next eligible combinable offer after position from; it opens a new two-offer page as
  // its right offer. Never the left offer itself, even when the list names it twice.
  bool findPartner(const std::vector<std::string>& order, std::size_t from,
                   const std::string& left) {
    for (std::size_t j = from; j < order.size(); ++j) {
      const std::string& candidate = order[j];
      if (equalsIgnoreCase(candidate, left) || used(candidate) || !combinable(candidate)) continue;
      if (!eligible(candidate)) continue;
      parseContent(candidate);
      // A candidate that fails here is not marked used, so a later position may still place it as
      // a left offer or as a lone page.
      if (!catalog_.hasTexts(OfferPlace::kCombo, candidate, language_)) continue;
      // The page is pushed holding only its right offer. selectPages then fills in left through
      // pages.back().
      OfferPage page;
      page.index = static_cast<int>(result_.pages.size());
      page.twoOffers = true;
      page.right = addEntry(OfferPlace::kCombo, candidate, page.index);
      result_.pages.push_back(page);
      return true;
    }
    return false;
  }

  // Shw_type decides how a lone offer is placed. Type 1 needs single-page texts. Type 0 gets a
  // page slot with hasTexts false. Any other value places nothing, and the section is not marked
  // used; for example, Shw_type 2 returns at once.
  void placeAlone(const std::string& section) {
    const int type = config_.integer(section, "Shw_type", 0);
    bool texts = true;
    if (type == 1) {
      if (!catalog_.hasTexts(OfferPlace::kSingle, section, language_)) return;
    } else if (type == 0) {
      texts = false;  // a page slot without page texts
    } else {
      return;
    }
    OfferPage page;
    page.index = static_cast<int>(result_.pages.size());
    page.single = addEntry(OfferPlace::kSingle, section, page.index);
    page.single->hasTexts = texts;
    result_.pages.push_back(page);
  }

  // At each position, a combinable section that has combo texts looks forward for a partner. If
  // one is found, the section becomes the left offer of the page findPartner opened; otherwise it
  // falls back to a lone page. A combinable section without combo texts places nothing. Without
  // show-next, the pass ends once there is one page; with show-next, it ends at showNextDeep
  // pages.
  void selectPages() {
    const std::vector<std::string> order = config_.pageOrder();
    const bool next = config_.showNext();
    const int deep = config_.showNextDeep();
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::string& section = order[i];
      if (!used(section) && config_.hasSection(section) && eligible(section)) {
        parseContent(section);
        if (!combinable(section)) {
          placeAlone(section);
        } else if (catalog_.hasTexts(OfferPlace::kCombo, section, language_)) {
          if (findPartner(order, i + 1, section)) {
            // back() is the page findPartner just pushed. Because left is added after right,
            // entries holds right before left, while offers() returns left first.
            OfferPage& page = result_.pages.back();
            page.left = addEntry(OfferPlace::kCombo, section, page.index);
          } else {
            placeAlone(section);
          }
        }
      }
      const int count = static_cast<int>(result_.pages.size());
      if (!next && count >= 1) break;
      if (next && count >= deep) break;
    }
  }

  const OfferConfig& config_;
  OfferCatalog& catalog_;
  const OfferSelectionContext& context_;
  // A reference into context_, so the context's language must stay alive while the selector runs.
  const std::string& language_;
  std::vector<std::string> used_;
  OfferSelection result_;
};

}  // namespace

// A new selector is built for each call, so no state carries over between calls.
OfferSelection SelectOffers(const OfferConfig& config, OfferCatalog& catalog,
                            const OfferSelectionContext& context) {
  return Selector(config, catalog, context).run();
}

}  // namespace kvr
