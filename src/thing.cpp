// SPDX-License-Identifier: MIT
#include "thing.h"

#include <cstdint>
#include <cstring>

namespace things {

namespace {

// Compares the bytes as unsigned char, which is the name order. Names are
// short and most differ in their first byte, so a loop here is quicker than
// a call of strcmp.
int compareNames(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

}  // namespace

Thing::Thing(Console& console) { console.write("\nIn the constructor"); }

void Thing::enterData(Console& console) {
  for (;;) {
    console.write("\n\nEnter a number: ");
    const ReadResult result = readNumber(console, number);
    if (result == ReadResult::kOk) {
      break;
    }
    if (result == ReadResult::kEndOfInput) {
      return;
    }
    skipRestOfLine(console);
    console.write("\nSorry, that is not a whole number");
  }
  for (;;) {
    console.write("\n\nEnter a name: ");
    const ReadResult result = readWord(console, name, sizeof(name));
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
  return compareNames(name, word) == 0;
}

int compareByName(const Thing& a, const Thing& b) {
  return compareNames(a.name, b.name);
}

void writeNameTooLong(Console& console) {
  console.write("\nSorry, a name can have at most ");
  console.writeNumber(static_cast<std::int32_t>(kNameSize - 1));
  console.write(" characters");
}

}  // namespace things
