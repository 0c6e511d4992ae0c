#pragma once
// Made-up offers for the screenshot tour and the captions test: the welcome panel, a one-offer
// and a two-offer page with the demo style's places, texts in a few scripts (English where a
// language has none) and drawn pictures.

#include <string>

#include "offers/offer_page_content.h"

namespace kvr {

WelcomeFrameContent sampleWelcomeContent(const std::string& language);
SingleOfferContent sampleSingleOfferContent(const std::string& language);
TwoOfferContent sampleTwoOfferContent(const std::string& language);

}  // namespace kvr
