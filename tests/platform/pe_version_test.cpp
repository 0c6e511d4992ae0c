/*
 * Tests readPeVersionInfo on images made by pe_builder. The checks cover PE32 and PE32+, choosing
 * a table from the translations, refusing non-PE input, truncated or corrupted bytes, and reading
 * from files. twoTables supplies a resource whose first translation points at the second string
 * table.
 */
#include "platform/pe_version.h"

#include <gtest/gtest.h>

#include "pe_builder.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

// Views the string's bytes without copying them; the span is valid only while s lives.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

test::VersionFixture twoTables() {
  test::VersionFixture version;
  version.translations = {{0x0407, 0x04E4}, {0x0409, 0x04B0}};
  version.tables = {
      {"040904B0", {{"CompanyName", "Kelvra Inc."}, {"FileVersion", "4.0.2.1"}}},
      {"040704E4", {{"CompanyName", "Kelvra GmbH"}, {"FileDescription", "Übersetzt"}}},
  };
  return version;
}

TEST(PeVersion, ReadsTablesTranslationsAndFixedInfo) {
  for (bool pe32Plus : {false, true}) {
    const std::string image = test::buildPeImage(test::buildVersionResource(twoTables()), pe32Plus);
    auto info = readPeVersionInfo(bytesOf(image));
    ASSERT_TRUE(info) << pe32Plus;
    EXPECT_TRUE(info->hasFixedInfo);
    EXPECT_EQ(info->fileVersionMs, 0x00040000u);
    EXPECT_EQ(info->fileVersionLs, 0x00020001u);
    ASSERT_EQ(info->translations.size(), 2u);
    EXPECT_EQ(info->translations[0].first, 0x0407);
    EXPECT_EQ(info->translations[0].second, 0x04E4);
    ASSERT_EQ(info->stringTables.size(), 2u);
    EXPECT_EQ(info->stringTables[0].key, "040904B0");

    // The first translation names the second table.
    EXPECT_EQ(info->preferredString("companyname"), "Kelvra GmbH");
    EXPECT_EQ(info->preferredString("FileDescription"), "Übersetzt");
    // The preferred table lacks FileVersion, and the lookup does not go on to the other table.
    EXPECT_EQ(info->preferredString("FileVersion"), std::nullopt);
  }
}

TEST(PeVersion, FallsBackToTheFirstTable) {
  test::VersionFixture version = twoTables();
  version.translations = {{0x0411, 0x03A4}};  // no such table
  auto info = readPeVersionInfo(bytesOf(test::buildPeImage(test::buildVersionResource(version))));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->preferredString("CompanyName"), "Kelvra Inc.");

  // With no translations at all, the first table is used.
  version.translations.clear();
  info = readPeVersionInfo(bytesOf(test::buildPeImage(test::buildVersionResource(version))));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->preferredString("CompanyName"), "Kelvra Inc.");
}

TEST(PeVersion, RefusesFilesWithoutAVersionResource) {
  EXPECT_FALSE(readPeVersionInfo(bytesOf(test::buildPeImage(""))));
  EXPECT_FALSE(readPeVersionInfo(bytesOf("#!/bin/sh\necho hi\n")));
  EXPECT_FALSE(readPeVersionInfo(bytesOf("")));
  std::string notPe = test::buildPeImage(test::buildVersionResource(twoTables()));
  notPe[0x41] = 'X';  // "PX\0\0"
  EXPECT_FALSE(readPeVersionInfo(bytesOf(notPe)));
}

TEST(PeVersion, EveryTruncationOrCorruptionIsHandled) {
  const std::string image = test::buildPeImage(test::buildVersionResource(twoTables()));
  // Cut at every length: a result, when there is one, never reads past the end.
  for (std::size_t length = 0; length < image.size(); ++length) {
    const std::string cut = image.substr(0, length);
    (void)readPeVersionInfo(bytesOf(cut));
  }
  // Overwrite each byte of the headers and the resource with extreme values.
  std::size_t parsed = 0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    if (image[i] == 0 && i > 0x600) continue;  // the zero padding at the end says nothing
    for (char value : {'\x00', '\xFF', '\x7F'}) {
      std::string bad = image;
      bad[i] = value;
      // Counts the corruptions that still parse, so the test shows that some of these bytes are
      // tolerated rather than every change being refused.
      if (readPeVersionInfo(bytesOf(bad))) ++parsed;
    }
  }
  EXPECT_GT(parsed, 0u);
}

TEST(PeVersion, ReadsFromAFile) {
  test::TempDir dir;
  test::writeFileBytes(dir / "a.exe", test::buildPeImage(test::buildVersionResource(twoTables())));
  auto info = readPeVersionInfoFile(dir / "a.exe");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->stringTables.size(), 2u);
  // A missing file and a directory both give no result.
  EXPECT_FALSE(readPeVersionInfoFile(dir / "missing.exe"));
  EXPECT_FALSE(readPeVersionInfoFile(dir.path()));
}

}  // namespace
}  // namespace kvr
