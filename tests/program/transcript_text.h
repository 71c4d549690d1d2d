// SPDX-License-Identifier: MIT
// Pieces of the program's output that the program tests expect, written
// out here once rather than taken from the program, and a check of how an
// output ends.

#ifndef THINGS_TESTS_TRANSCRIPT_TEXT_H_
#define THINGS_TESTS_TRANSCRIPT_TEXT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

inline const std::string kMenu =
    "\n"
    "\n***************************************************"
    "\n* Choices are:                                    *"
    "\n*    1) Enter data of next thing in array         *"
    "\n*    2) Display data of selected thing in array   *"
    "\n*    3) List and sort thing in array              *"
    "\n*    4) Quit the program                          *"
    "\n*                                                 *"
    "\n* Please enter your choice now.                   *"
    "\n***************************************************"
    "\n";

// What the program writes when it starts: each of the three things
// announces itself, then the menu follows.
inline const std::string kStart =
    "\nIn the constructor\nIn the constructor\nIn the constructor" + kMenu;

// What the program writes last, when its dialogue ends.
inline const std::string kFarewell = "\n\nThank you and goodbye\n";

// Succeeds when `text` ends with `tail`. A failure shows the tail and as
// much of the end of `text`, and a little more; it never throws, however
// short `text` is.
inline ::testing::AssertionResult endsWith(const std::string& text,
                                           const std::string& tail) {
  if (text.size() >= tail.size() &&
      text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
    return ::testing::AssertionSuccess();
  }
  const std::size_t shown = std::min(text.size(), tail.size() + 40);
  return ::testing::AssertionFailure()
         << "the text does not end with " << ::testing::PrintToString(tail)
         << "\nits last " << shown << " of " << text.size()
         << " characters are "
         << ::testing::PrintToString(text.substr(text.size() - shown));
}

#endif  // THINGS_TESTS_TRANSCRIPT_TEXT_H_
