#include <gtest/gtest.h>

#include <thread>

#include "contract/contract_machine.h"

namespace kvr {
namespace {

// A started child is polled until it ends; its exit code is the one it ended with, and stays.
TEST(ProcessContract, StartPollAndExitCode) {
  for (int code : {0, 3}) {
    SCOPED_TRACE(code);
    std::unique_ptr<Process> child = contract::startExitingChild(code);
    ASSERT_NE(child, nullptr);
    EXPECT_GT(child->pid(), 0);
    while (!child->finished()) std::this_thread::yield();
    EXPECT_EQ(child->exitCode(), code);
    EXPECT_TRUE(child->finished());
    EXPECT_EQ(child->exitCode(), code);
  }
}

}  // namespace
}  // namespace kvr
