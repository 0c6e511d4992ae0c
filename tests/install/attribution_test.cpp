/*
 * These tests cover how an installer finds, parses and records its attribution data. A JSON block
 * is taken from between "[||" and "||]" in the last bytes of the program file. It is parsed into
 * aff, affParam, insur and the remaining values, and WriteAttribution and WriteInsur store those
 * as registry values. The registry tests run on a TestMachine under a key named once per run,
 * which TestKeyRemoved clears from both views around each test. Times are measured against the
 * fixed kNow, and the uninstall-date parser's locale forms are checked at the end.
 */
#include "install/attribution.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>

#include "install/appended_data.h"
#include "platform/registry.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

using namespace std::chrono;
using test::TestMachine;

// --- The block in the appended data ------------------------------------------------------------

// 512 bytes of text ending with tail, padded in front with blanks.
std::string trailerEndingWith(const std::string& tail) {
  // The spaces go in front so that tail ends exactly at the end of the window. The subtraction is
  // unsigned, so tail must be no longer than kAttributionTrailerSize.
  return std::string(kAttributionTrailerSize - tail.size(), ' ') + tail;
}

// In block, nullopt means no block was found. An empty string means both markers were found with
// nothing between them.
struct TrailerCase {
  const char* name;
  std::string trailer;
  std::optional<std::string> block;
};

// Tests are named after the case; its bytes say nothing.
void PrintTo(const TrailerCase& c, std::ostream* os) {
  *os << c.name;
}

class TrailerCases : public testing::TestWithParam<TrailerCase> {};

TEST_P(TrailerCases, HoldsABlockOnlyBetweenTheMarkersOfValidText) {
  EXPECT_EQ(AttributionBlockFromTrailer(GetParam().trailer), GetParam().block);
}

const std::string kBlock = R"({"aff":true,"insur":"partner"})";

// Blanks, tabs and line breaks just inside the markers are trimmed, and only the first pair of
// markers counts. Zero bytes pass as text here, although they end the text in the appended-data
// reader. Any invalid UTF-8 in the window drops the block, even outside the markers. "[||]" gives
// nothing because the closing marker must start after the opening one ends. In
// CharacterCutAtTheStart the file is one byte longer than the window, so the window begins at the
// lone continuation byte 0xA9.
INSTANTIATE_TEST_SUITE_P(
    Table, TrailerCases,
    testing::Values(
        TrailerCase{"AtTheEnd", trailerEndingWith("[||" + kBlock + "||]"), kBlock},
        TrailerCase{"TrimmedOfBlanksAndLineBreaks",
                    trailerEndingWith("[||\r\n\t " + kBlock + " \n||]\r\n"), kBlock},
        TrailerCase{"TextAroundIt", trailerEndingWith("x\"a_aid\"[||" + kBlock + "||]seo"), kBlock},
        TrailerCase{"FirstMarkersCount", trailerEndingWith("[||{}||][||{\"a\":1}||]"), "{}"},
        TrailerCase{"NoOpeningMarker", trailerEndingWith(kBlock + "||]"), std::nullopt},
        TrailerCase{"NoClosingMarker", trailerEndingWith("[||" + kBlock), std::nullopt},
        TrailerCase{"ClosingBeforeOpening", trailerEndingWith("||]" + kBlock + "[||"),
                    std::nullopt},
        TrailerCase{"MarkersOverlap", trailerEndingWith("[||]"), std::nullopt},
        TrailerCase{"EmptyBlock", trailerEndingWith("[||||]"), ""},
        TrailerCase{"ZeroBytesAreText",
                    std::string(200, '\0') + trailerEndingWith("[||" + kBlock + "||]").substr(200),
                    kBlock},
        TrailerCase{"MultiByteText", trailerEndingWith("[||{\"n\":\"\xC3\xA9t\xC3\xA9\"}||]"),
                    "{\"n\":\"\xC3\xA9t\xC3\xA9\"}"},
        TrailerCase{"BinaryInTheWindow",
                    "\x90\x90\xFF" + trailerEndingWith("[||" + kBlock + "||]").substr(3),
                    std::nullopt},
        // The window starts inside a two-byte character: its second byte stands alone.
        TrailerCase{"CharacterCutAtTheStart",
                    "\xC3\xA9" + trailerEndingWith("[||" + kBlock + "||]").substr(1), std::nullopt},
        TrailerCase{"OverlongEncoding", trailerEndingWith("\xC0\xAF[||" + kBlock + "||]"),
                    std::nullopt},
        TrailerCase{"EncodedSurrogate", trailerEndingWith("\xED\xA0\x80[||" + kBlock + "||]"),
                    std::nullopt},
        // A block longer than the window loses its opening marker.
        TrailerCase{"Oversize", "[||{\"x\":\"" + std::string(600, 'a') + "\"}||]", std::nullopt}),
    [](const testing::TestParamInfo<TrailerCase>& info) { return std::string(info.param.name); });

// One trailer is read by both paths here: appendedDataFromTrailer with showsLoadingWindow, and
// AttributionBlockFromTrailer with ParseAttributionBlock.
TEST(Trailer, TheLoadingWindowRuleReadsTheSameTrailer) {
  // The channel's data names "a_aid" inside the block; without "seo" the loading window is
  // skipped, and the block still gives its values.
  const std::string trailer = trailerEndingWith(R"([||{"a_aid":"123","insur":"partner"}||])");
  EXPECT_FALSE(showsLoadingWindow(appendedDataFromTrailer(trailer)));
  const auto block = ParseAttributionBlock(*AttributionBlockFromTrailer(trailer));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->insur, "partner");
  // insur is taken out into its own member, so only "a_aid" is left in values.
  ASSERT_EQ(block->values.size(), 1u);
  EXPECT_EQ(block->values[0], std::make_pair(std::string("a_aid"), std::string("123")));

  const std::string seo = trailerEndingWith(R"([||{"a_aid":"123","seo":"1"}||])");
  EXPECT_TRUE(showsLoadingWindow(appendedDataFromTrailer(seo)));
  // Here "seo" stays in values next to "a_aid", which makes two.
  EXPECT_EQ(ParseAttributionBlock(*AttributionBlockFromTrailer(seo))->values.size(), 2u);
}

// A file shorter than the window has no block even when the markers are present, and a missing
// path or a folder has none either. With 4098 leading bytes before a full window, the block "{}"
// is found.
TEST(Trailer, FilesShorterThanTheWindowOrMissingHaveNoBlock) {
  test::TempDir dir;
  test::writeFileBytes(dir / "short.exe", "[||{}||]");
  EXPECT_FALSE(ReadAttributionBlock(dir / "short.exe"));
  EXPECT_FALSE(ReadAttributionBlock(dir / "missing.exe"));
  EXPECT_FALSE(ReadAttributionBlock(dir.path()));
  test::writeFileBytes(dir / "ok.exe",
                       "MZ" + std::string(4096, '\x90') + trailerEndingWith("[||{}||]"));
  EXPECT_EQ(ReadAttributionBlock(dir / "ok.exe"), "{}");
}

// --- The block's members -----------------------------------------------------------------------

TEST(BlockMembers, FollowTheirRules) {
  // Keys that differ from aff, insur and aff_param only in case do not show up in values, and
  // neither does the empty key.
  const auto block = ParseAttributionBlock(
      R"({"aff":true,"aff_param":{"c":"x","d":"y","n":5},"insur":"  partner ",)"
      R"("AFF":"no","Insur":"no","AFF_PARAM":"no","src":"mail","num":12,"":"empty","z":null})");
  ASSERT_TRUE(block);
  EXPECT_TRUE(block->aff);
  // The aff_param object is flattened to key=value pairs joined by "&" in object order. A
  // non-string member keeps its key with an empty value, so "n":5 becomes "n=".
  EXPECT_EQ(block->affParam, "c=x&d=y&n=");
  EXPECT_EQ(block->insur, "partner");
  using Values = std::vector<std::pair<std::string, std::string>>;
  // The other keys stay in object order. Numbers and null become empty text.
  EXPECT_EQ(block->values, (Values{{"src", "mail"}, {"num", ""}, {"z", ""}}));
}

// aff is set only by the exact lowercase key with the JSON literal true. A string "true", the
// number 1 and the key "Aff" all leave it false.
TEST(BlockMembers, AffCountsOnlyAsTheBooleanTrue) {
  for (const char* text :
       {R"({"aff":"true"})", R"({"aff":1})", R"({"aff":false})", "{}", R"({"Aff":true})"}) {
    const auto block = ParseAttributionBlock(text);
    ASSERT_TRUE(block) << text;
    EXPECT_FALSE(block->aff) << text;
  }
  // When aff_param is a string rather than an object, affParam stays empty.
  EXPECT_FALSE(ParseAttributionBlock(R"({"aff":true,"aff_param":"c=x"})")->affParam);
}

// The text must be one complete JSON object with nothing after it. Arrays, strings, numbers, empty
// text and truncated objects all give nullopt.
TEST(BlockMembers, OnlyAJsonObjectIsABlock) {
  for (const char* text :
       {"", "not json", R"({"a":)", "[1,2]", R"("text")", "12", R"({"a":"b"} trailing)"}) {
    EXPECT_FALSE(ParseAttributionBlock(text)) << text;
  }
}

// --- The registry ------------------------------------------------------------------------------

// The product's key has a fixed name and on Windows the registry is the machine's own, so this
// test program writes under a key of its own instead, removed from both views before and after
// each test.
std::string uniqueTestKey() {
  // Two draws from std::random_device are joined as decimal text to make a key name that another
  // run is unlikely to share.
  std::random_device random;
  return "SOFTWARE\\Kelvra Screen Recorder Test " + std::to_string(random()) +
         std::to_string(random());
}
// The key name is made once, at static initialisation, and every test in this program uses it.
const std::string kKey = uniqueTestKey();

// By default the target is the 32-bit view, which is what most tests here check.
AttributionTarget testTarget(bool use64BitView = false) {
  AttributionTarget target;
  target.key = kKey;
  target.use64BitView = use64BitView;
  return target;
}

// The constructor clears anything left from an earlier run, and the destructor cleans up after the
// test. Copying is deleted, so each object removes the key only on its own construction and
// destruction.
class TestKeyRemoved {
 public:
  explicit TestKeyRemoved(Machine& machine) : machine_(machine) { remove(); }
  ~TestKeyRemoved() { remove(); }
  TestKeyRemoved(const TestKeyRemoved&) = delete;
  TestKeyRemoved& operator=(const TestKeyRemoved&) = delete;

 private:
  void remove() {
    for (RegistryView view : {RegistryView::Bits32, RegistryView::Bits64}) {
      // deleteKey's result is ignored, so a key that is already absent is not an error.
      machine_.registry().deleteKey(RegistryHive::LocalMachine, kKey, view);
    }
  }
  Machine& machine_;
};
// A fixed "now": 10 March 2024, 12:00 local time.
const WallTime kNow = sys_days(2024y / March / 10) + 12h;

// The values of the product key in one view; empty when the key is missing.
std::map<std::string, RegistryValue> valuesIn(Machine& machine, RegistryView view) {
  std::map<std::string, RegistryValue> values;
  RegistryKey key;
  // The key is opened for reading with false where the helpers that write pass true. If the open
  // does not succeed, the map comes back empty, which is how the tests check that a view is
  // untouched.
  if (machine.registry().openKey(RegistryHive::LocalMachine, kKey, view, kKeyRead, false, key) !=
      kErrorSuccess) {
    return values;
  }
  std::vector<RegistryValue> list;
  machine.registry().enumValues(key, list);
  for (RegistryValue& value : list) values[value.name] = std::move(value);
  return values;
}

std::string text(const std::map<std::string, RegistryValue>& values, const std::string& name) {
  auto it = values.find(name);
  // "<missing>" tells an absent value apart from a value holding empty text.
  return it == values.end() ? "<missing>" : registryStringText(it->second.data);
}

// Values are always seeded in the 32-bit view, and opened there with true as the helpers that
// write do. Because this helper returns void, an ASSERT failure only returns from it, and the
// calling test goes on.
void setValue(Machine& machine, const std::string& name, std::uint32_t type,
              const std::vector<std::uint8_t>& data) {
  RegistryKey key;
  ASSERT_EQ(machine.registry().openKey(RegistryHive::LocalMachine, kKey, RegistryView::Bits32,
                                       kKeyAllAccess, true, key),
            kErrorSuccess);
  ASSERT_EQ(machine.registry().setValue(key, name, type, data), kErrorSuccess);
}

struct InsurCase {
  const char* name;
  bool reinstall;
  std::optional<std::string> existing;
  // This is compared against kNow and is only usable on a machine whose user locale is en-US.
  std::optional<std::string> uninstallDate;  // in the en-US short format
  std::string value;
  // When this is "<missing>", no insur value was written.
  std::string result;  // "insur" afterwards
};

void PrintTo(const InsurCase& c, std::ostream* os) {
  *os << c.name;
}

class InsurRows : public testing::TestWithParam<InsurCase> {};

TEST_P(InsurRows, DecidesWhetherTheSourceIsWritten) {
  const InsurCase& c = GetParam();
  TestMachine machine;
  // Rows with a date are skipped unless the machine's locale is en-US, because the row's date is
  // written in the en-US short form.
  if (c.uninstallDate && machine->userLocaleName() != "en-US") {
    GTEST_SKIP() << "the row's date is in the en-US short format; this machine's locale is "
                 << machine->userLocaleName();
  }
  TestKeyRemoved removed(*machine);
  if (c.existing) setValue(*machine, "insur", kRegSz, registryStringData(*c.existing));
  if (c.uninstallDate) {
    setValue(*machine, "UninstallDate", kRegSz, registryStringData(*c.uninstallDate));
  }
  // A fresh install is the false case of reinstall. On a fresh install an existing non-empty insur
  // stays, unless UninstallDate is at least one day before kNow; then the new value replaces it,
  // or "other" if the new value is empty.
  WriteInsur(*machine, c.value, testTarget(), c.reinstall, kNow);
  const auto values = valuesIn(*machine, RegistryView::Bits32);
  EXPECT_EQ(text(values, "insur"), c.result);
  if (values.count("insur")) {
    EXPECT_EQ(values.at("insur").type, kRegSz);
  }
  // Written in the 32-bit view only.
  EXPECT_TRUE(valuesIn(*machine, RegistryView::Bits64).empty());
}

// The exactly-one-day row replaces the value and the one-hour row keeps it, so one full day is the
// boundary. An unreadable date keeps the existing value. On reinstall an existing insur always
// stays, and a missing one becomes "old".
INSTANTIATE_TEST_SUITE_P(
    Table, InsurRows,
    testing::Values(
        InsurCase{"FreshWithoutSource", false, std::nullopt, std::nullopt, "", "other"},
        InsurCase{"FreshWithSource", false, std::nullopt, std::nullopt, "abc", "abc"},
        InsurCase{"EmptyExistingCountsAsNone", false, "", std::nullopt, "abc", "abc"},
        InsurCase{"ExistingWithoutUninstallDateStays", false, "abc", std::nullopt, "xyz", "abc"},
        InsurCase{"UninstalledTwoDaysAgo", false, "abc", "3/8/2024 12:00:00 PM", "xyz", "xyz"},
        InsurCase{"UninstalledTwoDaysAgoNoSource", false, "abc", "3/8/2024 11:59 AM", "", "other"},
        InsurCase{"UninstalledExactlyADayAgo", false, "abc", "3/9/2024 12:00:00 PM", "xyz", "xyz"},
        InsurCase{"UninstalledAnHourAgo", false, "abc", "3/10/2024 11:00:00 AM", "xyz", "abc"},
        InsurCase{"UninstallDateUnreadable", false, "abc", "yesterday", "xyz", "abc"},
        InsurCase{"ReinstallWithoutInsur", true, std::nullopt, std::nullopt, "abc", "old"},
        InsurCase{"ReinstallKeepsInsur", true, "abc", "3/1/2024 10:00:00 AM", "xyz", "abc"}),
    [](const testing::TestParamInfo<InsurCase>& info) { return std::string(info.param.name); });

// A DWORD insur is not read as text, so it counts as absent and is replaced.
TEST(InsurRow, ANonTextInsurCountsAsNone) {
  TestMachine machine;
  TestKeyRemoved removed(*machine);
  setValue(*machine, "insur", kRegDword, registryDwordData(7));
  WriteInsur(*machine, "abc", testTarget(), false, kNow);
  EXPECT_EQ(text(valuesIn(*machine, RegistryView::Bits32), "insur"), "abc");
}

// removed is declared after machine, so it is built after the machine and destroyed before it.
// That keeps the key cleanup running on a live machine.
class WriteAttributionTest : public testing::Test {
 protected:
  // The installer's own file with the given trailer (none: a plain program).
  std::string installer(const std::optional<std::string>& trailer) {
    const std::string path = machine.scratchPath("kvr-installer.exe");
    machine.writeFile(path, "MZ" + std::string(8192, '\x90') +
                                (trailer ? trailerEndingWith(*trailer) : std::string()));
    return path;
  }
  std::map<std::string, RegistryValue> values() { return valuesIn(*machine, RegistryView::Bits32); }

  TestMachine machine;
  TestKeyRemoved removed{*machine};
  // blockText starts as "stale" so each test can see WriteAttribution overwrite it.
  std::string blockText = "stale";
};

TEST_F(WriteAttributionTest, NoBlockNoSourceFreshMachineWritesOnlyOther) {
  WriteAttribution(*machine, "", installer(std::nullopt), blockText, testTarget(), false, kNow);
  // With no block found, blockText is cleared to empty text.
  EXPECT_EQ(blockText, "");
  const auto v = values();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(text(v, "insur"), "other");
}

// On a reinstall with no existing insur, "old" is written even though "abc" is passed as the
// source.
TEST_F(WriteAttributionTest, NoBlockAndAlreadyInstalledWritesOld) {
  WriteAttribution(*machine, "abc", installer(std::nullopt), blockText, testTarget(), true, kNow);
  EXPECT_EQ(text(values(), "insur"), "old");
}

TEST_F(WriteAttributionTest, AffiliateBlockOnAFreshMachine) {
  const std::string block =
      R"({"aff":true,"aff_param":{"c":"x","d":"y"},"insur":"partner","campaign":"spring","n":3})";
  WriteAttribution(*machine, "", installer("[||" + block + "||]"), blockText, testTarget(), false,
                   kNow);
  EXPECT_EQ(blockText, block);
  const auto v = values();
  ASSERT_TRUE(v.count("aff"));
  EXPECT_EQ(v.at("aff").type, kRegDword);
  // aff is stored as a DWORD of 1. The numeric "n" is stored as empty REG_SZ text, following the
  // parse rules.
  EXPECT_EQ(v.at("aff").data, registryDwordData(1));
  EXPECT_EQ(text(v, "aff_param"), "c=x&d=y");
  EXPECT_EQ(text(v, "insur"), "partner");
  EXPECT_EQ(text(v, "campaign"), "spring");
  EXPECT_EQ(v.at("n").type, kRegSz);
  EXPECT_EQ(text(v, "n"), "");
  EXPECT_TRUE(valuesIn(*machine, RegistryView::Bits64).empty());
}

// On a reinstall with no earlier aff, both aff and aff_param are left out. The block's other
// values and the reinstall insur are still written.
TEST_F(WriteAttributionTest, AlreadyInstalledWithoutAffWritesNoAff) {
  const std::string exe =
      installer(R"([||{"aff":true,"aff_param":{"c":"x"},"campaign":"spring"}||])");
  WriteAttribution(*machine, "", exe, blockText, testTarget(), true, kNow);
  const auto v = values();
  EXPECT_FALSE(v.count("aff"));
  EXPECT_FALSE(v.count("aff_param"));
  EXPECT_EQ(text(v, "campaign"), "spring");
  EXPECT_EQ(text(v, "insur"), "old");
}

// An earlier aff of any type, here a QWORD, lets a reinstall write aff and aff_param again. aff is
// rewritten as a DWORD.
TEST_F(WriteAttributionTest, AlreadyInstalledWithAnEarlierAffWritesItAgain) {
  setValue(*machine, "aff", kRegQword, registryQwordData(1));
  const std::string exe = installer(R"([||{"aff":true,"aff_param":{"c":"x"}}||])");
  WriteAttribution(*machine, "", exe, blockText, testTarget(), true, kNow);
  const auto v = values();
  EXPECT_EQ(v.at("aff").type, kRegDword);
  EXPECT_EQ(text(v, "aff_param"), "c=x");
}

TEST_F(WriteAttributionTest, TheCommandLineSourceWinsOverTheBlocks) {
  WriteAttribution(*machine, "cmd", installer(R"([||{"insur":"block"}||])"), blockText,
                   testTarget(), false, kNow);
  EXPECT_EQ(text(values(), "insur"), "cmd");
}

// A block that is not valid JSON still reaches blockText as raw text, but none of its members are
// written.
TEST_F(WriteAttributionTest, ABlockThatIsNotJsonLeavesOnlyTheInsurRules) {
  WriteAttribution(*machine, "abc", installer(R"([||{"aff":true,"campaign":}||])"), blockText,
                   testTarget(), false, kNow);
  EXPECT_EQ(blockText, R"({"aff":true,"campaign":})");
  const auto v = values();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(text(v, "insur"), "abc");
}

// With use64BitView set, only the 64-bit view receives the values.
TEST_F(WriteAttributionTest, TheSixtyFourBitViewWhenAsked) {
  WriteAttribution(*machine, "abc", installer(std::nullopt), blockText, testTarget(true), false,
                   kNow);
  EXPECT_TRUE(values().empty());
  EXPECT_EQ(text(valuesIn(*machine, RegistryView::Bits64), "insur"), "abc");
}

// --- The uninstall date ------------------------------------------------------------------------

TEST(UninstallDate, ReadsTheLocaleForms) {
  struct Case {
    const char* text;
    const char* locale;
    std::optional<WallTime> time;
  };
  const WallTime march8 = sys_days(2024y / March / 8);
  // The month and day order follows the locale. Year-first ISO forms are accepted with a space or
  // "T" separator, and seconds are optional. A date alone, or 12:00 AM, gives midnight. The de-DE
  // form with a two-digit year gives the same time as its four-digit form. Surrounding blanks are
  // trimmed.
  const Case cases[] = {
      {"3/8/2024 1:05:09 PM", "en-US", march8 + 13h + 5min + 9s},
      {"3/8/2024 12:00 AM", "en-US", march8},
      {"3/8/2024", "en-US", march8},
      {"8/3/2024 13:05", "en-GB", march8 + 13h + 5min},
      {"08.03.2024 13:05:09", "de-DE", march8 + 13h + 5min + 9s},
      {"08.03.24", "de-DE", march8},
      {"2024-03-08 13:05:09", "de-DE", march8 + 13h + 5min + 9s},
      {"2024/03/08T13:05", "ja-JP", march8 + 13h + 5min},
      {"  3/8/2024  ", "en-US", march8},
      {"", "en-US", std::nullopt},
      {"2/30/2024", "en-US", std::nullopt},
      {"13/8/2024", "en-US", std::nullopt},
      {"3/8/2024 25:00", "en-US", std::nullopt},
      {"3/8/2024 13:00 PM", "en-US", std::nullopt},
      {"3-8/2024", "en-US", std::nullopt},
      {"3/8/2024 1:5", "en-US", std::nullopt},
      {"3/8/20245", "en-US", std::nullopt},
      {"3/8/2024 noon", "en-US", std::nullopt},
  };
  // Impossible days or months, an hour past 23, "13:00 PM", mixed separators, one-digit minutes,
  // five-digit years and words all give nullopt.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLocaleDateTime(c.text, c.locale), c.time) << c.text << " " << c.locale;
  }
}

}  // namespace
}  // namespace kvr
