// SPDX-License-Identifier: MIT
// Entry point of the things program: the dialogue on standard input and
// output. Command-line arguments are ignored.

#include "console_reading.h"
#include "main_loop.h"

namespace {

// In static storage, buffers and all, so that a small stack is enough for
// the program. At namespace scope, they are made before main() starts,
// with no guard for a first use to take at run time; the console's
// buffers stay in zeroed storage, which the program file does not hold.
things::SystemChannel channel;
things::Console console(channel);

}  // namespace

int main() { return things::runDialogue(console); }
