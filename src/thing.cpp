// SPDX-License-Identifier: MIT
#include "thing.h"

#include <cstdint>
#include <cstring>

namespace things {

// Fills, prints and compares single things, with all text going through the console passed in.
// enterData reads straight into the fields that the display and name comparisons use.
Thing::Thing(Console& console) { console.write("\nIn the constructor"); }

void Thing::enterData(Console& console) {
  for (;;) {
    console.write("\n\nEnter a number: ");
    const ReadResult result = console.readNumber(number);
    if (result == ReadResult::kOk) {
      break;
    }
    // Leaving here skips the name prompt, so a new thing keeps its number 0 and its single-space
    // name.
    if (result == ReadResult::kEndOfInput) {
      return;
    }
    console.skipRestOfLine();
    console.write("\nSorry, that is not a whole number");
  }
  for (;;) {
    console.write("\n\nEnter a name: ");
    const ReadResult result = console.readWord(name, sizeof(name));
    // The end of the input also leaves the loop. A word that is too long has already been consumed
    // whole, so asking again needs no skipping first.
    if (result != ReadResult::kTooLong) {
      return;
    }
    writeNameTooLong(console);
  }
}

void Thing::display(Console& console) const {
  console.write("\n\nThing's name is: ");
  console.writeHeld(name);
  console.write("...number is: ");
  console.writeNumber(number);
}

bool Thing::hasName(const char* word) const {
  return std::strcmp(name, word) == 0;
}

// strcmp compares the characters as unsigned char, which is the name order.
int compareByName(const Thing& a, const Thing& b) {
  return std::strcmp(a.name, b.name);
}

void writeNameTooLong(Console& console) {
  console.write("\nSorry, a name can have at most ");
  console.writeNumber(static_cast<std::int32_t>(kNameSize - 1));
  console.write(" characters");
}

}  // namespace things
