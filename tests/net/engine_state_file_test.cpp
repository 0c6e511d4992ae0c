// The state file: its exact form, and rejection of every file that does not describe the
// layout of its own length.
#include <gtest/gtest.h>

#include "base/ini_document.h"
#include "base/text.h"
#include "net/engine/download_state_file.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

// Part i claims i*1000 bytes, so the four parts claim 0, 1000, 2000 and 3000. Every part carries
// the global URL.
DownloadState sampleState(std::int64_t length = 100000, int parts = 4) {
  DownloadState state;
  state.DownloadConfigMD5 = "d41d8cd98f00b204e9800998ecf8427e";
  state.Url = "http://dl.example.com/KVR_Setup.exe";
  state.ContentLength = length;
  const auto layout = ComputePartLayout(length, parts);
  for (std::size_t i = 0; i < layout.size(); ++i) {
    state.parts.push_back({layout[i], static_cast<std::int64_t>(i) * 1000, state.Url});
  }
  return state;
}

TEST(EngineStateFile, WrittenInTheKnownFormAndReadBack) {
  DownloadState state = sampleState();
  // The last part runs from 75003 to 100000, so it is complete at 24997 bytes. DownloadedSize
  // below is 0+1000+2000+24997 = 27997.
  state.parts[3].DataCount = state.parts[3].range.length();  // complete
  const std::string bytes = FormatDownloadState(state);
  // The file opens with the little-endian UTF-16 byte order mark. decodeText yields the text
  // compared below.
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // EndOffset of parts 0 to 2 is their last byte: part 0 holds 0..25000, which is 25001 bytes. The
  // last part's EndOffset equals the length. Done=1 appears only where DataCount fills the part.
  EXPECT_EQ(decodeText(bytes),
            "[GLOBAL]\r\n"
            "DownloadConfigMD5=d41d8cd98f00b204e9800998ecf8427e\r\n"
            "Url=http://dl.example.com/KVR_Setup.exe\r\n"
            "ContentLength=100000\r\n"
            "DownloadedSize=27997\r\n"
            "PartCount=4\r\n\r\n"
            "[PART_0]\r\nStartOffset=0\r\nEndOffset=25000\r\nDataCount=0\r\n"
            "URL=http://dl.example.com/KVR_Setup.exe\r\nDone=0\r\n\r\n"
            "[PART_1]\r\nStartOffset=25001\r\nEndOffset=50001\r\nDataCount=1000\r\n"
            "URL=http://dl.example.com/KVR_Setup.exe\r\nDone=0\r\n\r\n"
            "[PART_2]\r\nStartOffset=50002\r\nEndOffset=75002\r\nDataCount=2000\r\n"
            "URL=http://dl.example.com/KVR_Setup.exe\r\nDone=0\r\n\r\n"
            "[PART_3]\r\nStartOffset=75003\r\nEndOffset=100000\r\nDataCount=24997\r\n"
            "URL=http://dl.example.com/KVR_Setup.exe\r\nDone=1\r\n\r\n");

  std::string problem;
  const auto back = ParseDownloadState(bytes, problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->Url, state.Url);
  EXPECT_EQ(back->DownloadConfigMD5, state.DownloadConfigMD5);
  EXPECT_EQ(back->ContentLength, 100000);
  ASSERT_EQ(back->parts.size(), 4u);
  EXPECT_EQ(back->parts[1].DataCount, 1000);
  // done() comes from DataCount against the part's length.
  EXPECT_TRUE(back->parts[3].done());
  EXPECT_FALSE(back->parts[2].done());
}

TEST(EngineStateFile, LargeOffsetsSurvive) {
  const std::int64_t length = std::int64_t{5} * 1024 * 1024 * 1024 + 3;
  DownloadState state = sampleState(length, 4);
  // The last part is about 1.25 GiB long, so this count fits inside it.
  state.parts[3].DataCount = (std::int64_t{1} << 30) + 12345;  // ends beyond 5 GiB
  std::string problem;
  const auto back = ParseDownloadState(FormatDownloadState(state), problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->ContentLength, length);
  // A start past 2^31 shows the offsets were not cut to 32 bits on the way through the text.
  EXPECT_GT(back->parts[3].range.start, std::int64_t{1} << 31);
  EXPECT_EQ(back->parts[3].DataCount, (std::int64_t{1} << 30) + 12345);
  EXPECT_EQ(back->parts[3].range.end, length);
}

// Sets one key of a good file and expects the whole file to be rejected.
TEST(EngineStateFile, RejectsWhatDoesNotFitTable) {
  const std::string longText(2000, 'x');
  const struct {
    const char* what;
    const char* section;
    const char* key;
    const char* value;  // nullptr: the key is removed
  } cases[] = {
      {"start off the layout", "PART_1", "StartOffset", "25000"},
      {"end off the layout", "PART_2", "EndOffset", "99999999"},
      {"negative start", "PART_0", "StartOffset", "-1"},
      {"count beyond the part", "PART_0", "DataCount", "25002"},
      {"count beyond the last part", "PART_3", "DataCount", "24998"},
      {"negative count", "PART_1", "DataCount", "-5"},
      {"count not a number", "PART_1", "DataCount", "12abc"},
      {"count overflowing", "PART_1", "DataCount", "99999999999999999999"},
      {"count missing", "PART_2", "DataCount", nullptr},
      {"part count zero", "GLOBAL", "PartCount", "0"},
      {"part count huge", "GLOBAL", "PartCount", "100000"},
      {"part count negative", "GLOBAL", "PartCount", "-4"},
      {"part count of another layout", "GLOBAL", "PartCount", "3"},
      {"more parts than sections", "GLOBAL", "PartCount", "5"},
      {"length of another layout", "GLOBAL", "ContentLength", "100001"},
      {"length zero", "GLOBAL", "ContentLength", "0"},
      {"length absurd", "GLOBAL", "ContentLength", "9223372036854775807"},
      {"length missing", "GLOBAL", "ContentLength", nullptr},
      {"url of another scheme", "GLOBAL", "Url", "file:///etc/passwd"},
      {"url missing", "GLOBAL", "Url", nullptr},
      {"part url of another scheme", "PART_3", "URL", "ftp://x/y"},
      {"etag with a control character", "GLOBAL", "ETag", "\"a\x01b\""},
      {"last-modified far too long", "GLOBAL", "LastModified", longText.c_str()},
  };
  // The good file is decoded to text, edited through IniDocument, and turned back into file bytes
  // by toFileBytes.
  const std::string good = decodeText(FormatDownloadState(sampleState()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IniDocument ini;
    ini.parse(good);
    if (c.value) {
      ini.setValue(c.section, c.key, c.value);
    } else {
      ini.deleteKey(c.section, c.key);
    }
    std::string problem;
    EXPECT_FALSE(ParseDownloadState(ini.toFileBytes(), problem));
    // Every rejection must name its reason.
    EXPECT_FALSE(problem.empty());
  }

  std::string problem;
  // An empty file, text after the byte order mark that is no INI, a missing part section, and a
  // file over kMaxStateFileBytes are all refused.
  EXPECT_FALSE(ParseDownloadState("", problem));
  EXPECT_FALSE(ParseDownloadState("\xFF\xFEgarbage", problem));
  IniDocument noPart;
  noPart.parse(good);
  noPart.eraseSection("PART_2");
  EXPECT_FALSE(ParseDownloadState(noPart.toFileBytes(), problem));
  EXPECT_FALSE(ParseDownloadState(std::string(kMaxStateFileBytes + 1, ' '), problem));
}

// Part 0 holds 0..50000, which is 50001 bytes. It counts as done despite Done=0. Part 1 needs
// 49999 bytes, so its Done=1 is ignored. The total is 50001+10 = 50011, not the recorded 5. PART_7
// lies beyond PartCount and an uppercase scheme is accepted.
TEST(EngineStateFile, ToleratesWhatDoesNoHarm) {
  // Blanks around numbers, ANSI text, an extra section, a DownloadedSize that does not add up
  // (the counts of the parts are what count), Done flags that say otherwise.
  const std::string text =
      "[GLOBAL]\r\nDownloadConfigMD5=\r\nUrl=HTTPS://dl.example.com/a\r\nContentLength= 100000 \r\n"
      "DownloadedSize=5\r\nPartCount=2\r\n"
      "[PART_0]\r\nStartOffset=0\r\nEndOffset=50000\r\nDataCount=50001\r\nURL=https://x/a\r\n"
      "Done=0\r\n"
      "[PART_1]\r\nStartOffset=50001\r\nEndOffset=100000\r\nDataCount=10\r\nURL=https://x/a\r\n"
      "Done=1\r\n"
      "[PART_7]\r\nStartOffset=1\r\n";
  std::string problem;
  const auto state = ParseDownloadState(text, problem);
  ASSERT_TRUE(state) << problem;
  EXPECT_TRUE(state->parts[0].done());
  EXPECT_FALSE(state->parts[1].done());
  EXPECT_EQ(state->downloadedSize(), 50011);
}

TEST(EngineStateFile, ValidatorsAreExtraGlobalKeys) {
  DownloadState state = sampleState();
  state.validators = {"W/\"186a0-5f3\"", "Mon, 01 Jan 2024 10:00:00 GMT"};
  const std::string text = decodeText(FormatDownloadState(state));
  // The validator keys sit in GLOBAL after PartCount, before the blank line that opens PART_0.
  EXPECT_NE(text.find("PartCount=4\r\nETag=W/\"186a0-5f3\"\r\n"
                      "LastModified=Mon, 01 Jan 2024 10:00:00 GMT\r\n\r\n[PART_0]"),
            std::string::npos)
      << text;
  std::string problem;
  const auto back = ParseDownloadState(FormatDownloadState(state), problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->validators, state.validators);
  // A file of an older writer has none and still loads.
  const auto old = ParseDownloadState(FormatDownloadState(sampleState()), problem);
  ASSERT_TRUE(old) << problem;
  EXPECT_TRUE(old->validators.empty());
}

// Parts write at their own offsets and never past the length: the target's size must lie between
// the highest stored byte and the length.
TEST(EngineStateFile, TargetSizeMustFitTheClaimsTable) {
  DownloadState state = sampleState();  // counts 0, 1000, 2000, 3000
  // 75003 + 3000 = 78003, the end of the highest claimed byte.
  const std::int64_t extent = state.parts[3].range.start + 3000;
  const struct {
    std::int64_t size;
    bool fits;
  } cases[] = {{extent, true}, {100000, true},  {extent - 1, false},
               {0, false},     {100001, false}, {state.parts[2].range.start + 2000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string problem;
    EXPECT_EQ(StateFitsTarget(state, c.size, problem), c.fits);
    EXPECT_EQ(problem.empty(), c.fits);
  }
  DownloadState empty = sampleState();
  for (auto& part : empty.parts) part.DataCount = 0;
  std::string problem;
  // With no byte claimed, an empty target fits.
  EXPECT_TRUE(StateFitsTarget(empty, 0, problem));
}

TEST(EngineStateFile, WriteReplacesAtomically) {
  test::TempDir dir;
  const auto path = dir.path() / "a.exe.dat";
  std::error_code error;
  // The second write to the same path must replace the first; reading back gives part 0's count of
  // 7.
  ASSERT_TRUE(WriteDownloadStateFile(path, sampleState(), error)) << error.message();
  DownloadState second = sampleState();
  second.parts[0].DataCount = 7;
  ASSERT_TRUE(WriteDownloadStateFile(path, second, error)) << error.message();
  std::string problem;
  const auto back = ReadDownloadStateFile(path, problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->parts[0].DataCount, 7);
  // A file that does not exist reads as no state.
  EXPECT_FALSE(ReadDownloadStateFile(dir.path() / "missing.dat", problem));
}

}  // namespace
}  // namespace kvr
