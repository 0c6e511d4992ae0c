// Every embedded language file against the English one: the form the program carries, complete
// keys, the same placeholders and links, and loading each language as the installer does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/ext_ini_file.h"
#include "base/text.h"
#include "i18n/embedded_languages.h"
#include "i18n/fake_form.h"
#include "i18n/language.h"
#include "i18n/language_choice.h"
#include "i18n/language_names.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

// The installer form's section and the message section. Every language file must contain both.
constexpr std::string_view kFormSection = "KVR_frmKVRDownloader";
constexpr std::string_view kMessageSection = "KVR_M";

// Any bytes load. The result is returned by value, so each caller owns its own parsed file.
TExtIniFile parsed(std::string_view bytes) {
  TExtIniFile ini;
  ini.LoadFromBytes(bytes);
  return ini;
}

// The English file is the reference for keys and markers. It is parsed once and kept for the whole
// test run.
const TExtIniFile& english() {
  static const TExtIniFile ini = parsed(embeddedLanguageFile("English").value());
  return ini;
}

// How often each placeholder and link part occurs in a text.
std::map<std::string, int> markers(std::string_view text) {
  std::map<std::string, int> found;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    // "%s" followed by '1' or '2' counts as "%s1" or "%s2", and any other "%s" counts as plain
    // "%s". For example, "%s1 or %s" gives {"%s1":1, "%s":1}. Callers compare whole count maps, so
    // the order of markers may differ between languages but their number may not.
    if (text.compare(pos, 2, "%s") == 0) {
      const bool numbered = pos + 2 < text.size() && (text[pos + 2] == '1' || text[pos + 2] == '2');
      ++found[std::string(text.substr(pos, numbered ? 3 : 2))];
    } else if (text.compare(pos, 3, "<a>") == 0 || text.compare(pos, 4, "</a>") == 0) {
      // Only "</a>" has '/' right after its first character, so this tells the two link tags
      // apart.
      ++found[text[pos + 1] == '/' ? "</a>" : "<a>"];
    }
  }
  return found;
}

// Links are well formed: <a> and </a> alternate, starting with <a>.
bool linksBalanced(std::string_view text) {
  // open records whether a link is open. A second "<a>" or a stray "</a>" fails at once, and a
  // link still open at the end fails. "<a>x</a><a>y</a>" passes; "</a><a>" fails on its first tag.
  bool open = false;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text.compare(pos, 3, "<a>") == 0) {
      if (open) return false;
      open = true;
    } else if (text.compare(pos, 4, "</a>") == 0) {
      if (!open) return false;
      open = false;
    }
  }
  return !open;
}

// Checks both directions: every installer language is embedded, and no embedded file falls outside
// the canonical names.
TEST(AllLanguagesTest, EveryLanguageIsEmbeddedAndNothingElse) {
  for (std::string_view name : kLanguageNames) {
    EXPECT_TRUE(embeddedLanguageFile(name).has_value()) << name << ".ini is missing";
  }
  for (const EmbeddedLanguageFile& file : embeddedLanguageFiles()) {
    EXPECT_TRUE(canonicalLanguageName(file.name).has_value())
        << file.name << ".ini is not one of the installer's languages";
  }
}

TEST(AllLanguagesTest, FilesAreUtf16LeWithCrLfAndMatchTheirSources) {
  for (const EmbeddedLanguageFile& file : embeddedLanguageFiles()) {
    SCOPED_TRACE(std::string(file.name));
    // A UTF-16 LE file starts with the FF FE mark. An even byte count means no code unit is cut
    // off.
    ASSERT_GE(file.bytes.size(), 2u);
    EXPECT_EQ(file.bytes.substr(0, 2), "\xFF\xFE");
    ASSERT_EQ(file.bytes.size() % 2, 0u);
    const std::string text = decodeUtf16Le(file.bytes.substr(2));
    // After decoding, every CR must be followed by LF and every LF preceded by CR, so the file
    // uses CRLF throughout.
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
      if (text[pos] == '\r') {
        ASSERT_TRUE(pos + 1 < text.size() && text[pos + 1] == '\n') << "lone CR at byte " << pos;
      } else if (text[pos] == '\n') {
        ASSERT_TRUE(pos > 0 && text[pos - 1] == '\r') << "lone LF at byte " << pos;
      }
    }
    std::string source = test::readFileBytes(std::filesystem::path(KVR_SOURCE_DIR) / "resources" /
                                             "lang" / (std::string(file.name) + ".ini"));
    // A source file may start with a UTF-8 mark, which the decoded embedded text does not carry.
    // normalizeLineBreaks brings the source's line breaks to the embedded form before the
    // comparison.
    if (source.starts_with("\xEF\xBB\xBF")) source.erase(0, 3);
    EXPECT_EQ(text, normalizeLineBreaks(source)) << "the embedded file is not its source";
  }
}

TEST(AllLanguagesTest, EveryEnglishKeyIsTranslatedWithTheSamePlaceholdersAndLinks) {
  for (const EmbeddedLanguageFile& file : embeddedLanguageFiles()) {
    SCOPED_TRACE(std::string(file.name));
    const TExtIniFile ini = parsed(file.bytes);
    EXPECT_TRUE(ini.SectionExists(kFormSection));
    EXPECT_TRUE(ini.SectionExists(kMessageSection));
    // English keys drive this loop, so a translation may hold extra keys without failing here.
    for (const std::string& section : english().ReadSections()) {
      for (const std::string& key : english().ReadSection(section)) {
        const std::string englishText = english().ReadString(section, key, "");
        // ASSERT ends this language's checks at the first missing key, so one gap does not produce
        // a flood of follow-on failures.
        ASSERT_TRUE(ini.ValueExists(section, key)) << "[" << section << "] " << key << " missing";
        const std::string text = ini.ReadString(section, key, "");
        EXPECT_FALSE(text.empty()) << "[" << section << "] " << key << " is empty";
        // Every translation must carry the same count of each placeholder and link tag as the
        // English text.
        EXPECT_EQ(markers(text), markers(englishText)) << key << ": " << text;
        EXPECT_TRUE(linksBalanced(text)) << key << ": " << text;
      }
    }
    // The language box shows fixed names; a file must not rewrite them.
    for (const std::string& key : ini.ReadSection(kFormSection)) {
      // The comparison is case-insensitive, so a key in any case is rejected.
      EXPECT_FALSE(toLower(key).starts_with("cbx_language.items[")) << key;
    }
  }
}

TEST(AllLanguagesTest, EachLanguageLoadsThroughTheRememberedChoice) {
  const std::vector<std::string> formKeys = english().ReadSection(kFormSection);
  for (std::string_view name : kLanguageNames) {
    SCOPED_TRACE(std::string(name));
    test::TempDir dir;
    // Main.ini holds the language in the product spelling, as SaveLanguage writes it.
    const auto mainIni = dir / "Main.ini";
    test::writeFileBytes(mainIni,
                         encodeUtf16LeFile("[Main]\nLanguage=" + ProductSpelling(name) + "\n"));
    TLanguage language("KVR");
    // An English UI, so that only the remembered value can lead to this language.
    const std::string chosen = ChooseStartLanguage(language, 1033, readRememberedLanguage(mainIni));
    const auto file = embeddedLanguageFile(name);
    // The failure is recorded and the rest of the checks are skipped for this language only.
    if (chosen != name || !file) {
      ADD_FAILURE() << name << " did not load (" << chosen << " instead)";
      continue;
    }
    const TExtIniFile ini = parsed(*file);
    for (const std::string& key : english().ReadSection(kMessageSection)) {
      // The two defaults differ, so a key missing from the loaded language or from the file makes
      // the values unequal instead of letting two defaults match.
      EXPECT_EQ(language.GetMessage(key, "\x01"), ini.ReadString(kMessageSection, key, "\x02"))
          << key;
    }
    // The captions reach a form named like the installer window.
    test::FakeForm form("frmKVRDownloader");
    for (const std::string& key : formKeys) {
      if (key.ends_with(".Caption")) {
        // Dropping ".Caption" (8 characters) leaves the component name. Each label starts as
        // "\x01", so a caption that ApplyTo never set cannot equal the file's text.
        form.add(key.substr(0, key.size() - 8), ComponentKind::kLabel, "\x01");
      }
    }
    ASSERT_TRUE(language.ApplyTo(form));
    for (int i = 0; i < form.componentCount(); ++i) {
      const Component& c = form.component(i);
      // The "\x02" default makes a missing key fail rather than match.
      EXPECT_EQ(c.caption(), ini.ReadString(kFormSection, c.name() + ".Caption", "\x02"));
    }
  }
}

}  // namespace
}  // namespace kvr
