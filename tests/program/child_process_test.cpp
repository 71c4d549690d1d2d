// SPDX-License-Identifier: MIT
// The waits of ChildProcess end once the program is blocked reading input
// that does not come, as it is after a wrong answer: a test of a program
// that answers wrongly then fails at once, and says why, instead of at its
// timeout.

#include "child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "program_under_test.h"

namespace {

constexpr std::chrono::seconds kTimeout{10};

// True when `result` failed for the reason that `message` starts with.
bool failedBecause(const ::testing::AssertionResult& result,
                   const std::string& reason) {
  return !result && std::string(result.message()).rfind(reason, 0) == 0;
}

TEST(ChildProcessTest, WaitsEndOnceTheProgramWaitsForInput) {
  ChildProcess things(programUnderTest());
  ASSERT_TRUE(things.started());
  // The program shows its menu and waits for a choice, which is never
  // sent; the input pipe stays open.
  ASSERT_TRUE(things.waitUntilWaitingForInput(kTimeout));
  std::ifstream call("/proc/" + std::to_string(things.pid()) + "/syscall");
  std::string line;
  if (!std::getline(call, line) || line.empty()) {
    GTEST_SKIP() << "the kernel does not show this process the system call "
                    "its child is in, so the waits end at their timeouts";
  }
  const auto start = std::chrono::steady_clock::now();
  const ::testing::AssertionResult text =
      things.readUntil("text that never comes", kTimeout);
  EXPECT_TRUE(failedBecause(text, "the program waits for input"))
      << text.message();
  const ::testing::AssertionResult end = things.readToEnd(kTimeout);
  EXPECT_TRUE(failedBecause(end, "the program waits for input"))
      << end.message();
  EXPECT_EQ(things.wait(kTimeout), -1);
  // All three together took less than one timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeout);
}

}  // namespace
