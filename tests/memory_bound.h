// SPDX-License-Identifier: MIT
// The bound of memory that memory_bound.cpp gives every GoogleTest
// executable, and whether it gives one.

#ifndef THINGS_TESTS_MEMORY_BOUND_H_
#define THINGS_TESTS_MEMORY_BOUND_H_

// Defined in a build with AddressSanitizer, where ASan's own bound holds.
#if defined(__SANITIZE_ADDRESS__)
#define THINGS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define THINGS_ADDRESS_SANITIZER 1
#endif
#endif

namespace things {

// The address space of a test process and of the programs it starts.
constexpr unsigned long kMemoryBoundMiB = 1024;

}  // namespace things

#endif  // THINGS_TESTS_MEMORY_BOUND_H_
