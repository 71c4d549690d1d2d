// SPDX-License-Identifier: MIT
// The bound of memory that every GoogleTest executable sets itself
// (../memory_bound.cpp): an allocation past it ends the test, saying so.
// Under ASan the bound is ASan's own, which the test-sanitized preset
// gives it.
#include "memory_bound.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace {

#ifndef THINGS_ADDRESS_SANITIZER
// Where the test keeps what it allocates: the compiler may leave out an
// allocation that nothing reads, but not a store to a volatile object.
char* volatile allocated = nullptr;
#endif

TEST(MemoryBoundTest, AnAllocationPastTheBoundEndsTheTestAndSaysSo) {
#ifdef THINGS_ADDRESS_SANITIZER
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string given = options == nullptr ? "" : options;
  EXPECT_NE(given.find("hard_rss_limit_mb="), std::string::npos)
      << "ASan has no bound of resident memory in ASAN_OPTIONS=" << given
      << "; the test-sanitized test preset gives it one";
#else
  if (THINGS_UNDER_EMULATOR) {
    GTEST_SKIP() << "qemu-user applies no bound of address space";
  }
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  EXPECT_LE(limit.rlim_cur, rlim_t{things::kMemoryBoundMiB} << 20U);
  // Just past the bound: on a 32-bit target, 2 GiB is past the largest
  // object there can be, and the compiler refuses it.
  EXPECT_DEATH(
      allocated = new char[std::size_t{things::kMemoryBoundMiB + 1} << 20U],
      "the test reached its memory bound of 1024 MiB");
#endif
}

}  // namespace
