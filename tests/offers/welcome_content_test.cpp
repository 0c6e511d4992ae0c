// The welcome panel's texts follow the language: English fills what a language lacks, and a
// language with no words for an offer shows none rather than the previous language's.
#include <gtest/gtest.h>

#include "offers/offer_frame_content.h"
#include "offers/packed_document.h"

namespace kvr {
namespace {

using nlohmann::json;

json check(const std::string& text) {
  return json::array({{{"field_code", "checkbox"}, {"text", text}}});
}

TEST(WelcomeContent, FollowsTheLanguageWithEnglishFillingGapsAndNothingWhereNoneIs) {
  TInstallJSONHelper documents;
  ASSERT_TRUE(documents.ParseContent(encodePackedDocument(
      {{"key_word", "A"},
       {"location_welcome",
        {{"English", check("Install A")}, {"German", check("A installieren")}}}})));
  ASSERT_TRUE(documents.ParseContent(encodePackedDocument(
      {{"key_word", "B"}, {"location_welcome", {{"German", check("B installieren")}}}})));
  OfferRecord a, b;
  a.section = "A";
  b.section = "B";

  struct Case {
    std::vector<OfferRecord*> records;
    const char* language;
    std::vector<std::string> lines;  // empty: the panel shows nothing
  } cases[] = {
      {{&a}, "German", {"A installieren"}},
      {{&a}, "French", {"Install A"}},
      {{&a, &b}, "German", {"A installieren", "B installieren"}},
      {{&a, &b}, "French", {}},  // B has no words in French nor in English
      {{&b}, "English", {}},
  };
  for (const Case& c : cases) {
    const auto content = welcomeContentIn(documents, c.records, c.language, true);
    if (c.lines.empty()) {
      EXPECT_FALSE(content.has_value()) << c.language;
      continue;
    }
    ASSERT_TRUE(content.has_value()) << c.language;
    ASSERT_EQ(content->offers.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(content->offers[i].line.text, c.lines[i]) << c.language;
  }
}

}  // namespace
}  // namespace kvr
