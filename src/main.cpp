// SPDX-License-Identifier: MIT
// Entry point of the things program: the dialogue on standard input and
// output. Command-line arguments are ignored.

#include "console_reading.h"
#include "main_loop.h"

int main() {
  // In static storage, buffers and all: a small stack is enough for the
  // program.
  static things::SystemChannel channel;
  static things::Console console(channel);
  return things::runDialogue(console);
}
