// SPDX-License-Identifier: MIT
#include "main_loop.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace things {

namespace {

// Runs the menu dialogue over a fixed table of things. runDialogue owns the table and its count,
// and passes both to one command for each choice. Slots below the count are the filled ones;
// enterNextThing alone raises it, while listing reorders those slots for good, so later searches
// see the sorted order. The end of the input travels back either as the quit choice from getChoice
// or through the console's own state after a command.
constexpr char kMenu[] =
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

bool isValidChoice(std::int32_t choice) {
  return choice >= kEnterChoice && choice <= kQuitChoice;
}

void displayAll(Console& console, const Thing things[], int thingCount) {
  for (int i = 0; i < thingCount; ++i) {
    things[i].display(console);
  }
}

}  // namespace

int runDialogue(Console& console) {
  // Thing has no default constructor, so this compiles only with exactly
  // one initialiser per slot.
  Thing things[kMaxThings] = {Thing(console), Thing(console), Thing(console)};
  int thingCount = 0;
  for (int choice = getChoice(console); choice != kQuitChoice;
       choice = getChoice(console)) {
    switch (choice) {
      case kEnterChoice:
        enterNextThing(console, things, thingCount);
        break;
      case kDisplayChoice:
        displaySelectedThing(console, things, thingCount);
        break;
      case kListChoice:
        listAndSortThings(console, things, thingCount);
        break;
      default:
        break;
    }
    // A command that meets the end of the input simply returns, so without this check the menu
    // would be written once more before the farewell.
    if (console.inputEnded()) {
      break;
    }
  }
  console.write("\n\nThank you and goodbye\n");
  // Flushing comes before the status is worked out, because a failed write may show only when the
  // held text is handed over.
  console.flush();
  console.leaveUnconsumedInput();
  return console.inputFailed() || console.outputFailed() ? 1 : 0;
}

int getChoice(Console& console) {
  std::int32_t choice = 0;
  // Starting from 0, which is no valid choice, makes the menu appear at least once. Whatever
  // follows a valid number stays in the input, so "1 42 pear" answers the menu, the number prompt
  // and the name prompt in turn.
  while (!isValidChoice(choice)) {
    console.write(kMenu);
    const ReadResult result = console.readNumber(choice);
    if (result == ReadResult::kEndOfInput) {
      return kQuitChoice;
    }
    // A failed number read leaves its text in the input; unless the line were skipped, the next
    // pass would fail on the same characters again.
    if (result == ReadResult::kNotANumber) {
      // The choice is still the invalid one it was.
      console.skipRestOfLine();
    }
    if (!isValidChoice(choice)) {
      console.write("\nSORRY, INVALID CHOICE. PLEASE TRY AGAIN");
    }
  }
  return choice;
}

void enterNextThing(Console& console, Thing things[], int& thingCount) {
  if (thingCount >= kMaxThings) {
    console.write("\n\nSorry, the limit of ");
    console.writeNumber(kMaxThings);
    console.write(" things has already been entered");
    return;
  }
  // The slot counts as filled from here on, even if the input ends while
  // its data is being entered.
  Thing& thing = things[thingCount];
  ++thingCount;
  thing.enterData(console);
}

void displaySelectedThing(Console& console, const Thing things[],
                          int thingCount) {
  console.write("\nEnter the name of the thing you want displayed: ");
  char word[kNameSize];
  const ReadResult result = console.readWord(word, sizeof(word));
  if (result == ReadResult::kEndOfInput) {
    return;
  }
  if (result == ReadResult::kTooLong) {
    // No thing can have such a name.
    writeNameTooLong(console);
    return;
  }
  for (int i = 0; i < thingCount; ++i) {
    if (things[i].hasName(word)) {
      console.write("\nFound it! ");
      things[i].display(console);
      return;
    }
  }
  console.write("\nCould not find the thing called ");
  console.writeHeld(word);
}

void listAndSortThings(Console& console, Thing things[], int thingCount) {
  console.write("\n\nbefore sort things: ");
  console.endLine();
  displayAll(console, things, thingCount);
  sortThingsByName(things, thingCount);
  console.write("\n\nafter sort things: ");
  console.endLine();
  displayAll(console, things, thingCount);
}

// With names c, a, b the first pass swaps c with b, giving b, a, c, and the second swaps b with a,
// giving a, b, c. A count of 0 or 1 makes no pass.
void sortThingsByName(Thing things[], int count) {
  const auto byName = [](const Thing& a, const Thing& b) {
    return compareByName(a, b) < 0;
  };
  // max_element gives the first of the greatest, which is the one that
  // goes to the end of the range.
  for (int last = count - 1; last > 0; --last) {
    // The end of the searched range is exclusive, so the + 1 is what includes things[last].
    Thing* largest = std::max_element(things, things + last + 1, byName);
    if (largest != things + last) {
      std::swap(*largest, things[last]);
    }
  }
}

}  // namespace things
