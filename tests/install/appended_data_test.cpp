/*
 * These tests check how the appended data is read from the last kAppendedDataSize bytes of a
 * program file, and how the loading-window rule treats that text. Each table row writes a file,
 * reads it back with readAppendedData and passes the result to showsLoadingWindow. In the rows,
 * the text stops at its first zero byte and is kept only when it contains the quoted "a_aid". The
 * loading window shows when the text is empty or contains lowercase "seo".
 */
#include "install/appended_data.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kvr {
namespace {

using test::TempDir;

// A program file: body bytes, then the trailer at its very end.
std::string programBytes(const std::string& trailer, std::size_t body = 4096) {
  // The default body of 4096 bytes puts the trailer well past the file's start, so the reader has
  // to seek to the end.
  std::string bytes(body, 'M');
  bytes += trailer;
  return bytes;
}

// The last 512 bytes: text, then zero bytes up to 512.
std::string trailer(const std::string& text) {
  std::string bytes = text;
  // resize pads the text with zero bytes up to the trailer size. It would also cut text that is
  // longer.
  bytes.resize(kAppendedDataSize, '\0');
  return bytes;
}

// fileBytes is written as installer.exe. loadingWindow is what showsLoadingWindow should return
// for the data that was read.
struct AppendedCase {
  const char* name;
  std::string fileBytes;
  std::string expected;
  bool loadingWindow;
};

class AppendedData : public testing::TestWithParam<AppendedCase> {};

TEST_P(AppendedData, IsReadFromTheLast512Bytes) {
  const AppendedCase& c = GetParam();
  TempDir dir;
  test::writeFileBytes(dir / "installer.exe", c.fileBytes);
  const std::string data = readAppendedData(dir / "installer.exe");
  EXPECT_EQ(data, c.expected);
  EXPECT_EQ(showsLoadingWindow(data), c.loadingWindow);
}

const std::string kBlock = R"([||{"a_aid":"123","src":"web"}||])";

// The name lambda gives each instantiated test the row's own name.
INSTANTIATE_TEST_SUITE_P(
    Table, AppendedData,
    testing::Values(
        AppendedCase{"NoData", programBytes(std::string(600, '\0')), "", true},
        AppendedCase{"QuotedAid", programBytes(trailer(kBlock)), kBlock, false},
        AppendedCase{"UnquotedAidDoesNotCount", programBytes(trailer("[||a_aid=1||]")), "", true},
        AppendedCase{"SeoShowsTheLoadingWindow",
                     programBytes(trailer(R"([||{"a_aid":"1","seo":"1"}||])")),
                     R"([||{"a_aid":"1","seo":"1"}||])", true},
        AppendedCase{"SeoIsCaseSensitive", programBytes(trailer(R"({"a_aid":"SEO"})")),
                     R"({"a_aid":"SEO"})", false},
        AppendedCase{"ZeroByteBeforeTheMarker",
                     programBytes(trailer(std::string("abc\0", 4) + kBlock)), "", true},
        AppendedCase{"TextFillsTheWholeTrailer",
                     programBytes(std::string(512 - kBlock.size(), 'x') + kBlock),
                     std::string(512 - kBlock.size(), 'x') + kBlock, false},
        // The marker lies before the last 512 bytes.
        AppendedCase{"MarkerTooFarBack", programBytes(kBlock + std::string(512, '\0')), "", true},
        AppendedCase{"ExactlyTrailerSized", trailer(kBlock), kBlock, false},
        AppendedCase{"ShorterThanATrailer", kBlock, "", true},
        AppendedCase{"EmptyFile", "", "", true}),
    [](const testing::TestParamInfo<AppendedCase>& info) { return std::string(info.param.name); });

// A missing file, a folder and an empty path all give empty text rather than an error.
TEST(AppendedData, MissingFileOrFolderIsEmpty) {
  TempDir dir;
  EXPECT_EQ(readAppendedData(dir / "missing.exe"), "");
  EXPECT_EQ(readAppendedData(dir.path()), "");
  EXPECT_EQ(readAppendedData({}), "");
}

TEST(AppendedData, TrailerTextKeepsItsBytes) {
  // 8-bit text is handed on as it is, not decoded.
  const std::string text = "\xE9\xFF\"a_aid\"";
  // The buffer below is 519 bytes. Its last 512 are all "y", so the quoted "a_aid" in the first 7
  // bytes lies outside the trailer.
  EXPECT_EQ(appendedDataFromTrailer(trailer(text)), text);
  // Only the last 512 bytes of a longer buffer count.
  EXPECT_EQ(appendedDataFromTrailer("\"a_aid\"" + std::string(512, 'y')), "");
}

}  // namespace
}  // namespace kvr
