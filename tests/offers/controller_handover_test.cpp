// The hand-over command line of the offer downloader: every value from the server is one
// argument, whatever it holds.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "base/headless_loop.h"
#include "offers/offer_handover.h"
#include "platform/windows_command_line.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace kvr {
namespace {

using Args = std::vector<std::string>;

// The arguments the offer downloader sees.
Args argumentsOf(const std::string& parameters) {
  // Puts a program name in front so the parameters are split the way the arguments after an
  // executable are split.
  Args args = splitWindowsCommandLine("KelvraDownloader.exe " + parameters);
  // Drops that name again, so only what the downloader itself receives is compared.
  args.erase(args.begin());
  return args;
}

// One table row: the server's values going in, and the exact argument list the downloader should
// get for them.
struct HandOverCase {
  const char* name;
  std::string instUrl, originalHost, backupHost;
  std::vector<std::string> sections;
  Args expected;
};

// Cases print as their names (the test names carry them too).
void PrintTo(const HandOverCase& c, std::ostream* out) {
  *out << c.name;
}

class HandOverLineTest : public testing::TestWithParam<HandOverCase> {};

// Builds the whole line from the row's values and splits it back. Each value must come out as
// exactly one argument, or not at all. In the BackupHost row, for example, the section "A b" keeps
// its space and stays one argument.
TEST_P(HandOverLineTest, EachValueIsOneArgument) {
  const HandOverCase& c = GetParam();
  const std::string line =
      OfferDownloaderParameters("kvr4", OfferConfigArgs(c.instUrl, c.originalHost, c.backupHost),
                                AcceptedSectionsArgs(c.sections));
  EXPECT_EQ(argumentsOf(line), c.expected) << line;
}

// Reading the rows: a quote in the install URL drops the whole /Config block, hosts included. A
// quote in the backup host drops only the two host arguments and keeps /Config=u. Sections holding
// a quote, CR/LF or tab are each left off, so only "D" survives. In the last row the section ends
// in two backslashes before its closing quote; both must come back and "E" must still be a
// separate argument.
INSTANTIATE_TEST_SUITE_P(
    Tables, HandOverLineTest,
    testing::Values(HandOverCase{"Plain",
                                 "http://c/o.ini",
                                 "",
                                 "",
                                 {"A", "B"},
                                 {"/Product=kvr4", "/Config=http://c/o.ini", "A", "B"}},
                    HandOverCase{"NoInstUrl", "", "", "", {"A"}, {"/Product=kvr4", "A"}},
                    HandOverCase{
                        "BackupHost",
                        "http://c/o.ini",
                        "update.kelvra.com",
                        "b.example:8080",
                        {"A b"},
                        {"/Product=kvr4", "/Config=http://c/o.ini",
                         "/OriginalUrl=update.kelvra.com", "/BackupUrl=b.example:8080", "A b"}},
                    HandOverCase{"QuoteInInstUrlDropsTheBlock",
                                 "http://c/\" \"/Evil=1",
                                 "",
                                 "",
                                 {"A"},
                                 {"/Product=kvr4", "A"}},
                    HandOverCase{"QuoteInBackupHostDropsTheHosts",
                                 "u",
                                 "h",
                                 "b\" \"/Evil",
                                 {"A"},
                                 {"/Product=kvr4", "/Config=u", "A"}},
                    HandOverCase{"BadSectionsAreLeftOff",
                                 "u",
                                 "",
                                 "",
                                 {"A\" \"/Evil=1", "B\r\n/Evil", "C\tx", "D"},
                                 {"/Product=kvr4", "/Config=u", "D"}},
                    HandOverCase{"TrailingBackslashesStayInside",
                                 "http://c/dir\\",
                                 "",
                                 "",
                                 {"C:\\dir\\\\", "E"},
                                 {"/Product=kvr4", "/Config=http://c/dir\\", "C:\\dir\\\\", "E"}}),
    [](const testing::TestParamInfo<HandOverCase>& info) { return std::string(info.param.name); });

// Pins the text byte for byte, including the double spaces between blocks; note that
// OfferConfigArgs itself starts with a space.
TEST(HandOverLineTest, LineKeepsItsFixedForm) {
  EXPECT_EQ(OfferDownloaderParameters("kvr4", OfferConfigArgs("U", "", ""),
                                      AcceptedSectionsArgs({"A", "B"})),
            "/Product=kvr4  \"/Config=U\"  \"A\" \"B\"");
  EXPECT_EQ(OfferConfigArgs("U", "h", "b"), " \"/Config=U\"  \"/OriginalUrl=h\" \"/BackupUrl=b\"");
}

// HandOverOffers starts the downloader only when the program file exists in the folder and the
// accepted-sections text is not empty.
TEST(HandOverTest, StartsTheDownloaderOnlyWithOffersAndTheProgram) {
  test::TestMachine machine;
  const std::string folder = "C:\\Program Files (x86)\\Kelvra Screen Recorder\\";
  const std::string args = AcceptedSectionsArgs({"A", "B c"});
  // No program in the folder, then no accepted offer: nothing starts.
  EXPECT_FALSE(HandOverOffers(*machine, folder, "kvr4", "", args));
  // The host-side path where the script below records what it received.
  const auto recorded = machine.host(folder + "args.txt");
  // The script prints each argument on its own line into a .part file and then renames it. The
  // poll below therefore sees the file only once it is complete.
  machine.writeScript(folder + kOfferDownloaderFile,
                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + recorded.string() +
                          ".part' && mv '" + recorded.string() + ".part' '" + recorded.string() +
                          "'\n");
  // The program is now present but no offer was accepted, so the call refuses and nothing runs.
  EXPECT_FALSE(HandOverOffers(*machine, folder, "kvr4", OfferConfigArgs("U", "", ""), ""));
  EXPECT_FALSE(std::filesystem::exists(recorded));

  // The launch does not wait for the downloader, so the loop polls for the recorded file for up to
  // 30 seconds.
  ASSERT_TRUE(HandOverOffers(*machine, folder, "kvr4", OfferConfigArgs("U", "", ""), args));
  HeadlessLoop loop;
  ASSERT_TRUE(
      loop.runUntil([&] { return std::filesystem::exists(recorded); }, std::chrono::seconds(30)));
  // "B c" arrives as one line, which shows that the space stayed inside a single argument.
  EXPECT_EQ(test::readFileBytes(recorded), "/Product=kvr4\n/Config=U\nA\nB c\n");
}

}  // namespace
}  // namespace kvr
