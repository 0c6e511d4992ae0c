/*
 * Tests the log writer. formatLogLine builds a line from a message and a time stamp, with "=" as a
 * special rule line and an empty message left empty. toLocalLogTimeStamp turns a system time into
 * local fields and keeps the milliseconds. appendLogLine creates the folder and a UTF-16 LE file
 * with a mark, and appends one stamped line per call with CRLF breaks. It sets a damaged log aside
 * and starts fresh, and refuses bad names and targets by returning false.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <regex>

#include "ini_test_util.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

using namespace std::string_literals;
using test::asciiUtf16Le;
using test::readFileBytes;
using test::writeFileBytes;

constexpr const char* kLogName = "VDXInstaller_Downloader.log";

TEST(FormatLogLine, LineForms) {
  const LogTimeStamp stamp{2024, 3, 7, 9, 5, 4, 42};
  EXPECT_EQ(formatLogLine("", stamp), "");
  // Only the exact message "=" becomes a 31-character rule with no stamp; "==" below is stamped
  // like any other text.
  EXPECT_EQ(formatLogLine("=", stamp), "===============================");
  EXPECT_EQ(formatLogLine("=", stamp).size(), 31u);
  // Fields are zero-padded and milliseconds take three digits: 9:05:04 and 42 render as "09:05:04
  // 042", followed by a blank and the message.
  EXPECT_EQ(formatLogLine("FLastMD5: abc", stamp), "2024-03-07 09:05:04 042 FLastMD5: abc");
  EXPECT_EQ(formatLogLine("==", stamp), "2024-03-07 09:05:04 042 ==");
  EXPECT_EQ(formatLogLine("x", LogTimeStamp{1999, 12, 31, 23, 59, 59, 999}),
            "1999-12-31 23:59:59 999 x");
}

TEST(ToLocalLogTimeStamp, KeepsMilliseconds) {
  // The time is 1700000000 seconds plus 7 ms; the year check allows for any local time zone.
  const auto t = std::chrono::system_clock::from_time_t(1700000000) + std::chrono::milliseconds(7);
  const LogTimeStamp stamp = toLocalLogTimeStamp(t);
  EXPECT_EQ(stamp.millisecond, 7);
  EXPECT_GE(stamp.year, 2023);
}

TEST(AppendLogLine, FirstCallCreatesFolderAndMarkedFile) {
  test::TempDir dir;
  const auto folder = dir.path() / "Orbolt" / "VDXDownloader";
  // A fixed clock lets the test rebuild the exact stamp; 5 ms must show as "005".
  ManualClock clock(std::chrono::system_clock::from_time_t(1700000000) +
                    std::chrono::milliseconds(5));
  ASSERT_TRUE(appendLogLine(folder, kLogName, "Install Finished", clock));
  // Characters 0–18 hold the date and time and 19–23 hold " 005 ", so the first 24 form the prefix
  // each log line carries.
  const std::string stamp = formatLogLine("-", toLocalLogTimeStamp(clock.systemNow()));
  EXPECT_EQ(stamp.substr(19, 6), " 005 -");
  EXPECT_EQ(readFileBytes(folder / kLogName),
            "\xFF\xFE" + asciiUtf16Le(stamp.substr(0, 24) + "Install Finished\r\n"));
}

TEST(AppendLogLine, AppendsLinesInOrder) {
  test::TempDir dir;
  const auto now = std::chrono::system_clock::now();
  ASSERT_TRUE(appendLogLine(dir.path(), kLogName, "LastMD5: 0a", now));
  // An empty message writes only a line break, with no stamp, as the expected bytes show.
  ASSERT_TRUE(appendLogLine(dir.path(), kLogName, "", now));
  // Each LF, CRLF or lone CR inside a message becomes CRLF, and only the first piece carries the
  // stamp.
  ASSERT_TRUE(appendLogLine(dir.path(), kLogName, "a\nb\r\nc\rd", now));
  // Non-ASCII text is stored as UTF-16 LE units, the two bytes after the stamp below.
  ASSERT_TRUE(appendLogLine(dir.path(), kLogName, "\xD0\x96", now));
  const std::string stamp = formatLogLine("-", toLocalLogTimeStamp(now)).substr(0, 24);
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3} )")))
      << stamp;
  EXPECT_EQ(readFileBytes(dir / kLogName), "\xFF\xFE" +
                                               asciiUtf16Le(stamp + "LastMD5: 0a\r\n\r\n" + stamp +
                                                            "a\r\nb\r\nc\r\nd\r\n" + stamp) +
                                               "\x16\x04"s + asciiUtf16Le("\r\n"));
}

TEST(AppendLogLine, ExtendsAnExistingLogWithoutRewritingIt) {
  test::TempDir dir;
  const std::string earlier = "\xFF\xFE" + asciiUtf16Le("old line\r\n");
  writeFileBytes(dir / kLogName, earlier);
  // The "=" line carries no stamp, so a default time does no harm.
  ASSERT_TRUE(appendLogLine(dir.path(), kLogName, "=", {}));
  EXPECT_EQ(readFileBytes(dir / kLogName),
            earlier + asciiUtf16Le("===============================\r\n"));

  writeFileBytes(dir / "empty.log", "");  // an empty file gets its mark
  ASSERT_TRUE(appendLogLine(dir.path(), "empty.log", "", {}));
  // Only the mark and one CRLF, each character as two bytes.
  EXPECT_EQ(readFileBytes(dir / "empty.log"), "\xFF\xFE\r\0\n\0"s);
}

// A damaged log is kept aside as "<name>.damaged" (one of them at most) and a fresh log starts,
// so one bad byte does not silence every later run.
TEST(AppendLogLine, SetsADamagedLogAsideAndStartsAfresh) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The damaged forms are: no mark, UTF-8 with its own mark, an odd byte count that can't be
  // UTF-16, and a one-byte file.
  const Case cases[] = {
      {"no byte-order mark", asciiUtf16Le("old\r\n")},
      {"utf-8 text", "\xEF\xBB\xBFold\r\n"},
      {"odd length", "\xFF\xFE" + asciiUtf16Le("old") + "x"},
      {"single byte", "x"},
  };
  const std::string fresh = "\xFF\xFE" + asciiUtf16Le("===============================\r\n");
  const std::string aside = std::string(kLogName) + ".damaged";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    // An older aside copy is present to show it gets replaced, so at most one is kept.
    writeFileBytes(dir / aside, "an older damaged log");
    writeFileBytes(dir / kLogName, c.bytes);
    EXPECT_TRUE(appendLogLine(dir.path(), kLogName, "=", {}));
    EXPECT_EQ(readFileBytes(dir / kLogName), fresh);
    EXPECT_EQ(readFileBytes(dir / aside), c.bytes);
    // Two entries: the fresh log and the single aside copy.
    EXPECT_EQ(test::countEntries(dir.path()), 2u);
    // The fresh log goes on as usual.
    EXPECT_TRUE(appendLogLine(dir.path(), kLogName, "", {}));
    EXPECT_EQ(readFileBytes(dir / kLogName), fresh + asciiUtf16Le("\r\n"));
  }
}

TEST(AppendLogLine, RefusesBadTargetsWithoutThrowing) {
  test::TempDir dir;
  // Empty folder, empty name, and a name that climbs out of the folder are all refused.
  EXPECT_FALSE(appendLogLine("", kLogName, "x", {}));
  EXPECT_FALSE(appendLogLine(dir.path(), "", "x", {}));
  EXPECT_FALSE(appendLogLine(dir.path(), "../escape.log", "x", {}));
  EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.log"));

  std::filesystem::create_directory(dir / "folder.log");  // a folder in the file's place
  EXPECT_FALSE(appendLogLine(dir.path(), "folder.log", "x", {}));

  writeFileBytes(dir / "real.log", "\xFF\xFE");
  std::error_code noLinks;  // Windows lets only privileged accounts make links
  std::filesystem::create_symlink(dir / "real.log", dir / "link.log", noLinks);
  if (!noLinks) {
    // A link in the log's place is refused, and its target keeps its bytes.
    EXPECT_FALSE(appendLogLine(dir.path(), "link.log", "x", {}));
    EXPECT_EQ(readFileBytes(dir / "real.log"), "\xFF\xFE");
  }

  writeFileBytes(dir / "file", "");  // the folder cannot be created
  // The folder can't be created under a regular file, so the call fails.
  EXPECT_FALSE(appendLogLine(dir.path() / "file" / "sub", kLogName, "x", {}));
}

}  // namespace
}  // namespace kvr
