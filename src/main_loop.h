// SPDX-License-Identifier: MIT
// The dialogue: the table of things, the menu and its three commands.
//
// The dialogue runs on any console, so that it can be driven in process as
// well as at the program's own.

#ifndef THINGS_MAIN_LOOP_H_
#define THINGS_MAIN_LOOP_H_

#include "console_reading.h"
#include "thing.h"

namespace things {

// The menu choices.
constexpr int kEnterChoice = 1;
constexpr int kDisplayChoice = 2;
constexpr int kListChoice = 3;
constexpr int kQuitChoice = 4;

// Runs the whole dialogue on `console`, from the construction of the table
// to the farewell, which is written after choice 4 and also when the input
// ends. Returns the exit status of the program: 0, or 1 when the input or
// the output failed. A read error counts as the end of the input at that
// point; a failed write or flush ends the dialogue at once. After choice 4
// a seekable input is left just past the characters the dialogue read.
int runDialogue(Console& console);

// Shows the menu and reads choices until one from 1 to 4 is given. Returns
// kQuitChoice when the input ends first.
int getChoice(Console& console);

// Command 1: fills the next free slot, or reports that the table is full.
void enterNextThing(Console& console, Thing things[], int& thingCount);
// Command 2: asks for a name and displays the first thing that has it.
void displaySelectedThing(Console& console, const Thing things[],
                          int thingCount);
// Command 3: lists the things, sorts them by name, and lists them again.
void listAndSortThings(Console& console, Thing things[], int thingCount);

// Sorts the first `count` things by name in place. Each pass moves the
// first of the greatest names to the end of the unsorted range. So things
// with equal names may change their order: two of them trade places, and
// three of one name, first, second and third, end as second, third, first.
void sortThingsByName(Thing things[], int count);

}  // namespace things

#endif  // THINGS_MAIN_LOOP_H_
