// SPDX-License-Identifier: MIT
// The thing record: a one-word name and a whole number, with the operations
// that enter, show, match and order it at the console.

#ifndef THINGS_THING_H_
#define THINGS_THING_H_

#include <cstddef>
#include <cstdint>

#include "console_reading.h"

namespace things {

// How many things the table holds.
constexpr int kMaxThings = 3;
// Size of every name buffer, terminator included: a name has at most
// kNameSize - 1 characters.
constexpr std::size_t kNameSize = 20;

// Writes the message for a word that does not fit a name buffer, which
// names the limit: "\nSorry, a name can have at most 19 characters".
void writeNameTooLong(Console& console);

struct Thing {
  // Writes "\nIn the constructor"; the name starts as a single space and the
  // number as 0.
  explicit Thing(Console& console);

  // Asks for the number, then for the name, until each is given or the
  // input ends.
  void enterData(Console& console);
  // Writes the name and the number on a line of their own, with no newline
  // after them.
  void display(Console& console) const;
  // True when the name is exactly `word`, byte for byte.
  bool hasName(const char* word) const;

  char name[kNameSize] = " ";  // one word, terminated
  std::int32_t number = 0;     // the thing's whole number
};

// Orders two things by name, comparing bytes as unsigned values; a name
// that is a prefix of the other comes first. Returns a negative number, zero
// or a positive number as `a` comes before, with, or after `b`.
int compareByName(const Thing& a, const Thing& b);

}  // namespace things

#endif  // THINGS_THING_H_
