// SPDX-License-Identifier: MIT
// Pieces of the program's output that the end-to-end tests expect, written
// out here once rather than taken from the program.

#ifndef THINGS_TESTS_TRANSCRIPT_TEXT_H_
#define THINGS_TESTS_TRANSCRIPT_TEXT_H_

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

#endif  // THINGS_TESTS_TRANSCRIPT_TEXT_H_
