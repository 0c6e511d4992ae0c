#include <gtest/gtest.h>

#include <random>
#include <string>

#include "contract/contract_machine.h"
#include "support/temp_dir.h"

namespace kvr {
namespace {

// One holder at a time, this process included; released on destruction; names that differ
// only in a separator are different mutexes.
TEST(NamedMutexContract, OneHolderAtATimeUntilReleased) {
  test::TempDir scratch;
  const std::string base = "KvrContract" + std::to_string(std::random_device{}());
  std::unique_ptr<NamedMutex> first = contract::acquireMutex(scratch.path(), "Local\\" + base);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(contract::acquireMutex(scratch.path(), "Local\\" + base), nullptr);
  std::unique_ptr<NamedMutex> other = contract::acquireMutex(scratch.path(), "Local_" + base);
  EXPECT_NE(other, nullptr);
  first.reset();
  EXPECT_NE(contract::acquireMutex(scratch.path(), "Local\\" + base), nullptr);
}

}  // namespace
}  // namespace kvr
