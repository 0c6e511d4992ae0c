// The part layout and which replies may reach the file.
#include <gtest/gtest.h>

#include "net/engine/part_layout.h"
#include "net/engine/part_reply.h"

namespace kvr {
namespace {

TEST(EnginePartLayout, SplitsAsTheRangeRequestsSayTable) {
  const std::int64_t big = std::int64_t{3} * 1024 * 1024 * 1024 + 7;  // beyond 32-bit offsets
  const struct {
    std::int64_t length;
    int parts;
    std::vector<PartRange> expected;
  } cases[] = {
      {100000,
       4,
       {{0, 25000, false}, {25001, 50001, false}, {50002, 75002, false}, {75003, 100000, true}}},
      {100000, 1, {{0, 100000, true}}},
      {1024, 2, {{0, 512, false}, {513, 1024, true}}},
      {big, 2, {{0, big / 2, false}, {big / 2 + 1, big, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " in " + std::to_string(c.parts));
    ASSERT_EQ(EffectivePartCount(c.length, c.parts), c.parts);
    const auto layout = ComputePartLayout(c.length, c.parts);
    EXPECT_EQ(layout, c.expected);
    // The parts cover the resource exactly once.
    std::int64_t covered = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
      EXPECT_EQ(layout[i].start, covered);
      EXPECT_GT(layout[i].length(), 0);
      covered += layout[i].length();
    }
    EXPECT_EQ(covered, c.length);
  }
}

TEST(EnginePartLayout, PartCountShrinksUntilEveryPartHoldsBytes) {
  const struct {
    std::int64_t length;
    int wanted;
    int expected;
  } cases[] = {
      {100000, 4, 4}, {100000, 0, 1}, {100000, -3, 1}, {100000, 1000, kMaxPartCount},
      {12, 4, 3},     {1024, 64, 61}, {1, 4, 1},       {0, 4, 1},
      {3, 2, 2},      {2, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " wanted " + std::to_string(c.wanted));
    const int count = EffectivePartCount(c.length, c.wanted);
    EXPECT_EQ(count, c.expected);
    if (c.length < 1) continue;
    std::int64_t covered = 0;
    for (const PartRange& part : ComputePartLayout(c.length, count)) {
      EXPECT_GT(part.length(), 0);
      covered += part.length();
    }
    EXPECT_EQ(covered, c.length);
  }
}

TEST(EnginePartReply, ContentRangeParsing) {
  EXPECT_EQ(ParseContentRange("bytes 0-25000/100000")->last, 25000);
  EXPECT_EQ(ParseContentRange("Bytes  75003-99999/100000")->first, 75003);
  EXPECT_FALSE(ParseContentRange("bytes 0-10/*")->total);
  for (const char* bad :
       {"", "bytes", "bytes 5-4/10", "bytes 0-10/10", "bytes -1-5/10", "items 0-5/10", "bytes 0-5",
        "bytes 0-99999999999999999999/5", "bytes a-5/10"}) {
    EXPECT_FALSE(ParseContentRange(bad)) << bad;
  }
}

TEST(EnginePartReply, OnlyTheAskedRangeOfTheSameVersionReachesTheFileTable) {
  const ResourceValidators v1{"\"a1\"", "Mon, 01 Jan 2024 00:00:00 GMT"};
  const ResourceValidators v2{"\"b2\"", "Tue, 02 Jan 2024 00:00:00 GMT"};
  const PartRequestShape middle{25001, 50001, 100000, false, v1};
  const PartRequestShape last{75003, 100000, 100000, false, v1};
  const PartRequestShape single{500, 100000, 100000, true, v1};
  const PartRequestShape unknown{0, 0, 0, true, {}};  // length and version not known
  const struct {
    PartRequestShape shape;
    int status;
    std::optional<std::string_view> contentRange;
    std::int64_t contentLength;
    ResourceValidators validators;
    ReplyVerdict expected;
  } cases[] = {
      {middle, 206, "bytes 25001-50001/100000", 25001, v1, ReplyVerdict::kStore},
      {last, 206, "bytes 75003-99999/100000", 24997, v1, ReplyVerdict::kStore},
      // shorter: resumed later
      {middle, 206, "bytes 25001-40000/100000", 15000, v1, ReplyVerdict::kStore},
      // a server that names no version, or only one validator of the same version
      {middle, 206, "bytes 25001-50001/100000", -1, {}, ReplyVerdict::kStore},
      {middle, 206, "bytes 25001-50001/100000", -1, {v1.etag, ""}, ReplyVerdict::kStore},
      {middle, 206, "bytes 0-50001/100000", -1, v1, ReplyVerdict::kReject},
      {middle, 206, "bytes 25001-50002/100000", -1, v1, ReplyVerdict::kReject},
      // a body of another length than its range
      {middle, 206, "bytes 25001-50001/100000", 30000, v1, ReplyVerdict::kReject},
      {middle, 206, std::nullopt, -1, v1, ReplyVerdict::kReject},
      {middle, 206, "garbage", -1, v1, ReplyVerdict::kReject},
      // another version: another total, another ETag, another Last-Modified
      {middle, 206, "bytes 25001-50001/200000", -1, v1, ReplyVerdict::kChanged},
      {last, 206, "bytes 75003-100000/100001", -1, v1, ReplyVerdict::kChanged},
      {middle,
       206,
       "bytes 25001-50001/100000",
       -1,
       {v2.etag, v1.lastModified},
       ReplyVerdict::kChanged},
      {middle, 206, "bytes 25001-50001/100000", -1, {"", v2.lastModified}, ReplyVerdict::kChanged},
      {middle, 200, std::nullopt, 100000, v1, ReplyVerdict::kRangesIgnored},
      {single, 200, std::nullopt, 100000, v1, ReplyVerdict::kStoreFromStart},
      {single, 200, std::nullopt, -1, {}, ReplyVerdict::kStoreFromStart},
      // the whole resource at another length, or of another version
      {single, 200, std::nullopt, 99999, v1, ReplyVerdict::kChanged},
      {single, 200, std::nullopt, 100001, v1, ReplyVerdict::kChanged},
      {single, 200, std::nullopt, 100000, v2, ReplyVerdict::kChanged},
      {unknown, 200, std::nullopt, 5, v2, ReplyVerdict::kStoreFromStart},
      // error pages are no version of anything
      {middle, 404, std::nullopt, 100, v2, ReplyVerdict::kReject},
      {middle, 416, "bytes */100000", -1, v1, ReplyVerdict::kReject},
      {middle, 500, "bytes 25001-50001/100000", -1, v1, ReplyVerdict::kReject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + std::string(c.contentRange.value_or("-")) + " " +
                 std::to_string(c.contentLength) + " " + c.validators.etag + " " +
                 c.validators.lastModified);
    EXPECT_EQ(JudgePartReply(c.shape, {c.status, c.contentRange, c.contentLength, c.validators}),
              c.expected);
  }
}

TEST(EnginePartReply, ValidatorsKeptAndCompared) {
  EXPECT_TRUE(IsKeepableValidator("W/\"5f-17a\""));
  EXPECT_TRUE(IsKeepableValidator(""));
  EXPECT_FALSE(IsKeepableValidator("\"a\x01\""));
  EXPECT_FALSE(IsKeepableValidator("\"caf\xC3\xA9\""));
  EXPECT_FALSE(IsKeepableValidator(std::string(kMaxValidatorLength + 1, 'x')));
  EXPECT_FALSE(ValidatorsConflict({}, {"\"a\"", "x"}));
  EXPECT_FALSE(ValidatorsConflict({"\"a\"", ""}, {"\"a\"", "x"}));
  EXPECT_TRUE(ValidatorsConflict({"\"a\"", ""}, {"\"A\"", ""}));
  EXPECT_TRUE(ValidatorsConflict({"", "x"}, {"\"a\"", "y"}));
}

TEST(EnginePartLayout, SegmentsPerConnectionTable) {
  const std::int64_t mib = 1024 * 1024;
  const struct {
    std::int64_t length;
    int connections;
    int segments;
  } cases[] = {
      {100000, 4, 4},                          // short: one part per connection, the plain layout
      {100000, 1, 1},                          // one connection never needs more than one part
      {1024 * mib, 1, 1},                      //
      {96 * mib, 4, 64},                       // sixteen per connection
      {1024 * mib, 4, 128},                    // more, of at most 8 MiB each
      {64 * 1024 * mib, 4, kMaxSegmentCount},  // bounded; segments grow instead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " over " + std::to_string(c.connections));
    const int segments = SegmentCount(c.length, c.connections);
    EXPECT_EQ(segments, c.segments);
    EXPECT_EQ(EffectiveSegmentCount(c.length, segments), segments);  // a layout a state file keeps
  }
}

// A long link gets fewer, larger segments: each one costs a new connection there.
TEST(EnginePartLayout, SegmentsFollowTheProbesRoundTrip) {
  using std::chrono::milliseconds;
  const struct {
    milliseconds roundTrip;
    int perConnection;
  } cases[] = {
      {milliseconds(0), 16}, {milliseconds(2), 16}, {milliseconds(4), 8},
      {milliseconds(8), 4},  {milliseconds(40), 1}, {std::chrono::hours(1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.roundTrip.count()) + " ms");
    EXPECT_EQ(SegmentsPerConnection(c.roundTrip, milliseconds(2)), c.perConnection);
  }
  const std::int64_t mib = 1024 * 1024;
  EXPECT_EQ(SegmentCount(96 * mib, 4, 4), 16);
  // One per connection is the plain layout, however large the resource.
  EXPECT_EQ(SegmentCount(16 * mib, 4, 1), 4);
  EXPECT_EQ(SegmentCount(1024 * mib, 4, 1), 4);
  // A longer link still cuts a very large resource, in segments of more than 8 MiB.
  EXPECT_EQ(SegmentCount(1024 * mib, 4, 4), 32);
}

}  // namespace
}  // namespace kvr
