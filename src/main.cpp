// SPDX-License-Identifier: MIT
// Entry point of the things program: the dialogue on the console's streams.
// Command-line arguments are ignored.

#include <iostream>

#include "main_loop.h"

int main() {
  // Unsynchronised streams read and write in blocks rather than a character
  // at a time; the dialogue flushes wherever output must be seen.
  std::ios_base::sync_with_stdio(false);
  // The console flushes before every read itself.
  std::cin.tie(nullptr);
  return things::runDialogue(std::cin, std::cout);
}
