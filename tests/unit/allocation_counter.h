// SPDX-License-Identifier: MIT
// Counts the allocations made through operator new while counting is on,
// so that a test can show that some code allocates nothing.
//
// The replacement operators live in allocation_counter.cpp, apart from every
// new and delete expression of the tests: inlined beside them, g++ at -O2
// takes their malloc and free for a mismatch with new and delete.

#ifndef THINGS_TESTS_ALLOCATION_COUNTER_H_
#define THINGS_TESTS_ALLOCATION_COUNTER_H_

namespace things {

// Starts counting from zero.
void startCountingAllocations();
// Stops counting and returns how many allocations were made since the start.
int stopCountingAllocations();

}  // namespace things

#endif  // THINGS_TESTS_ALLOCATION_COUNTER_H_
