// SPDX-License-Identifier: MIT
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
  if (counting) {
    ++allocations;
  }
  // As the standard's own does, it asks the new handler for memory until
  // there is some, or there is no handler (tests/memory_bound.cpp has one).
  void* p = nullptr;
  while ((p = std::malloc(size == 0 ? 1 : size)) == nullptr) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      throw std::bad_alloc();
    }
    handler();
  }
  return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }

namespace things {

void startCountingAllocations() {
  allocations = 0;
  counting = true;
}

int stopCountingAllocations() {
  counting = false;
  // The total stays until the next start, so stopping twice returns it again.
  return allocations;
}

}  // namespace things
