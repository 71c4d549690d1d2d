// SPDX-License-Identifier: MIT
// Entry point of the things program: the dialogue on the console's streams.
// Command-line arguments are ignored.

#include <cstdio>
#include <iostream>

#include "main_loop.h"

// With the GNU library, standard input gets a stream buffer of its own that
// reads a whole input block at a time: std::cin's reads are BUFSIZ - 1
// bytes however large a block the console asks for, and an open file buffer
// ignores pubsetbuf(). Any other library reads through std::cin.
#if defined(__GLIBCXX__) && defined(__has_include)
#if __has_include(<ext/stdio_filebuf.h>)
#include <ext/stdio_filebuf.h>
#define THINGS_BLOCK_SIZED_INPUT 1
#endif
#endif

int main() {
  // Unsynchronised streams read and write in blocks rather than a character
  // at a time; the dialogue flushes wherever output must be seen.
  std::ios_base::sync_with_stdio(false);
#ifdef THINGS_BLOCK_SIZED_INPUT
  // A read brings one byte less than the buffer holds.
  static __gnu_cxx::stdio_filebuf<char> inputBuffer(
      stdin, std::ios_base::in, things::Console::kInputBlockSize + 1);
  static std::istream input(&inputBuffer);
#else
  // Other libraries may read and write through the C streams, as libc++
  // does, and tell their failures apart from the end only there. Without a
  // buffer, stdout reports a failed write to std::cout at once. A failed
  // read of stdin looks to std::cin like the end of the input, which is
  // what the dialogue makes of it anyway; stdin's error indicator shows it
  // afterwards.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The console flushes before every read itself.
  std::cin.tie(nullptr);
  std::istream& input = std::cin;
#endif
  // The console holds its buffers, too large for a small stack.
  static things::Console console(input, std::cout);
  const int status = things::runDialogue(console);
  return std::ferror(stdin) != 0 ? 1 : status;
}
