// SPDX-License-Identifier: MIT
// Linked into every GoogleTest executable: before main() runs, it bounds
// the address space of the test process to 1 GiB, which the programs it
// starts inherit, so that a test that allocates without end fails at the
// bound, and says so, instead of taking the machine's memory and the
// other work on it. A passing test takes at most some 20 MiB, the program
// it starts less.
//
// A build with AddressSanitizer reserves terabytes of address space for
// its shadow memory, so there the bound is ASan's own hard_rss_limit_mb on
// resident memory (ASAN_OPTIONS, in the test-sanitized preset), and this
// does nothing. Under qemu-user, which keeps its own address space, the
// bound is not applied either.
#include "memory_bound.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#ifndef THINGS_ADDRESS_SANITIZER
namespace {

constexpr rlim_t kBoundBytes = rlim_t{things::kMemoryBoundMiB} << 20U;

// Called when operator new finds no memory left within the bound.
[[noreturn]] void boundReached() {
  std::fprintf(stderr,
               "FAIL: the test reached its memory bound of %lu MiB of "
               "address space (tests/memory_bound.cpp)\n",
               things::kMemoryBoundMiB);
  std::abort();
}

// A lower bound that the test was given stays.
[[maybe_unused]] const bool kBounded = [] {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0) {
    limit.rlim_cur = std::min(limit.rlim_cur, kBoundBytes);
    setrlimit(RLIMIT_AS, &limit);
  }
  std::set_new_handler(boundReached);
  return true;
}();

}  // namespace
#endif
