// A download counts as waiting once nothing has arrived for the quiet limit, and stops waiting
// when data comes again (a new attempt that counts from its start is no data yet).
#include "install/transfer_watch.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

using namespace std::chrono_literals;

TEST(TransferWatch, WaitsAfterTheQuietLimitAndNotBefore) {
  const TransferWatch::TimePoint t0{};
  TransferWatch watch(5s);
  watch.restart(t0);
  EXPECT_FALSE(watch.received(1000, t0 + 1s));
  EXPECT_FALSE(watch.check(t0 + 5s)) << "4 s after the last data";
  EXPECT_TRUE(watch.check(t0 + 6s));
  EXPECT_TRUE(watch.waiting());
  EXPECT_FALSE(watch.check(t0 + 7s)) << "told once";

  // The same count again, and a new attempt counting from 0, are no data.
  EXPECT_FALSE(watch.received(1000, t0 + 8s));
  EXPECT_FALSE(watch.received(0, t0 + 9s));
  EXPECT_TRUE(watch.waiting());
  EXPECT_TRUE(watch.received(10, t0 + 10s));
  EXPECT_FALSE(watch.waiting());
  EXPECT_FALSE(watch.check(t0 + 14s));

  // A restart (after the pause of a question) begins the quiet time anew.
  EXPECT_TRUE(watch.check(t0 + 16s));
  watch.restart(t0 + 60s);
  EXPECT_FALSE(watch.waiting());
  EXPECT_FALSE(watch.check(t0 + 64s));
}

}  // namespace
}  // namespace kvr
