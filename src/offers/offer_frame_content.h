#pragma once
// What the frames show, taken from the offer documents: the style of the offer style document
// and an offer's entry of its content document in the current language, with the offer's
// record for its start-up choice and its flags.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "offers/install_json_helper.h"
#include "offers/offer_page_content.h"
#include "offers/offer_selection.h"

namespace kvr {

// A colour of the style document (blue in bits 16 to 23, green 8 to 15, red 0 to 7) as 0xRRGGBB.
std::uint32_t rgbFromStyleColor(int color);
// A style font: its height (negative: character height in pixels) as a pixel size, its colours.
OfferFont offerFontFromStyle(const TFontJSON& font);
OfferPos offerPosFromStyle(const TPosJSON& pos);
OfferPictureSet offerPicturesFromStyle(const TImageJSON& set);
// A picture's slicing margins, in the order left, top, right, bottom.
OfferSlices offerSlicesFromStyle(const TDesignRect& rect);

// The tag or title of an offer: its label_kelvra text for the maker's own products, else label.
std::string offerTagText(const TBaseJSONData& entry, bool makerProduct);

// The welcome panel: offer 1 and, when present, offer 2 (second may be null). With two offers
// the legal line is offer 1's legal_ex, still opening offer 1's legal links.
WelcomeFrameContent welcomeFrameContent(const TCommonStyle& common, const TWelcomeStyle& style,
                                        const TWelcomeLan& first, const OfferRecord& firstRecord,
                                        const TWelcomeLan* second, const OfferRecord* secondRecord,
                                        bool makerProduct);

// The welcome panel's content in language for the welcome offers (one or two records): each
// offer's texts in that language with English filling the gaps. nullopt when an offer has no
// check text there at all: the panel then shows nothing rather than another language's words.
std::optional<WelcomeFrameContent> welcomeContentIn(TInstallJSONHelper& documents,
                                                    const std::vector<OfferRecord*>& records,
                                                    const std::string& language, bool makerProduct);

// The one-offer page. closeHint is the window's close button's hint.
SingleOfferContent singleOfferContent(const TCommonStyle& common, const TSingleStyle& style,
                                      const TSingleLan& entry, const OfferRecord& record,
                                      bool makerProduct, const std::string& closeHint);

// The two-offer page: the shared texts come from the left offer.
TwoOfferContent twoOfferContent(const TCommonStyle& common, const TComboStyle& style,
                                const TComboLan& left, const OfferRecord& leftRecord,
                                const TComboLan& right, bool makerProduct,
                                const std::string& closeHint);

// A flagsChanged callback that writes each offer's flags into its record (index order as the
// frame numbers its offers; null records are skipped).
std::function<void(int offer, OfferFlags flags)> flagsIntoRecords(
    std::vector<OfferRecord*> records);

}  // namespace kvr
