// The part layout and which replies may reach the file.
#include <gtest/gtest.h>

#include "net/part_layout.h"
#include "net/part_reply.h"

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

TEST(EnginePartReply, OnlyTheAskedRangeReachesTheFileTable) {
  const PartRequestShape middle{25001, 50001, 100000, false};
  const PartRequestShape last{75003, 100000, 100000, false};
  const PartRequestShape single{500, 100000, 100000, true};
  const struct {
    PartRequestShape shape;
    int status;
    std::optional<std::string_view> contentRange;
    ReplyVerdict expected;
  } cases[] = {
      {middle, 206, "bytes 25001-50001/100000", ReplyVerdict::kStore},
      {last, 206, "bytes 75003-99999/100000", ReplyVerdict::kStore},
      {middle, 206, "bytes 25001-40000/100000", ReplyVerdict::kStore},  // shorter: resumed later
      {middle, 206, "bytes 0-50001/100000", ReplyVerdict::kReject},
      {middle, 206, "bytes 25001-50002/100000", ReplyVerdict::kReject},
      {middle, 206, "bytes 25001-50001/200000", ReplyVerdict::kReject},
      {last, 206, "bytes 75003-100000/100001", ReplyVerdict::kReject},
      {middle, 206, std::nullopt, ReplyVerdict::kReject},
      {middle, 206, "garbage", ReplyVerdict::kReject},
      {middle, 200, std::nullopt, ReplyVerdict::kRangesIgnored},
      {single, 200, std::nullopt, ReplyVerdict::kStoreFromStart},
      {middle, 404, std::nullopt, ReplyVerdict::kReject},
      {middle, 416, "bytes */100000", ReplyVerdict::kReject},
      {middle, 500, "bytes 25001-50001/100000", ReplyVerdict::kReject},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + std::string(c.contentRange.value_or("-")));
    EXPECT_EQ(JudgePartReply(c.shape, c.status, c.contentRange), c.expected);
  }
}

}  // namespace
}  // namespace kvr
