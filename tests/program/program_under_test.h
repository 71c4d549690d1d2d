// SPDX-License-Identifier: MIT
// The program that the program tests run.

#ifndef THINGS_TESTS_PROGRAM_UNDER_TEST_H_
#define THINGS_TESTS_PROGRAM_UNDER_TEST_H_

#include <cstdlib>

// THINGS_PROGRAM from the environment when it is set, so that one test
// executable can run the same tests on another build of the program (the
// optimised one, say); else the program these tests were built for.
inline const char* programUnderTest() {
  const char* named = std::getenv("THINGS_PROGRAM");
  return named != nullptr && *named != '\0' ? named : THINGS_BINARY;
}

#endif  // THINGS_TESTS_PROGRAM_UNDER_TEST_H_
