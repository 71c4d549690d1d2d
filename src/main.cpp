// SPDX-License-Identifier: MIT
// Entry point of the things program: the dialogue on standard input and
// output. Command-line arguments are ignored.
//
// std::cin and std::cout are not used: the console reads and writes
// through stream buffers of its own on stdin and stdout, so the standard
// streams' own buffers are never needed, and are not made.

#include <cstdio>

#include "console_reading.h"
#include "main_loop.h"

// With the GNU library, file buffers on stdin and stdout lend the console
// their get and put areas: each read brings a whole input block, and each
// flush is one write. Any other library reads and writes through the C
// streams.
#if defined(__GLIBCXX__) && defined(__has_include)
#if __has_include(<ext/stdio_filebuf.h>)
#include <ext/stdio_filebuf.h>
#define THINGS_FILE_BUFFERS 1
#endif
#endif

int main() {
  // All of it in static storage: a small stack is enough for the program.
#ifdef THINGS_FILE_BUFFERS
  using FileBuffer = __gnu_cxx::stdio_filebuf<char>;
  // A file buffer's areas hold one character less than its buffer.
  static things::InPlaceInput<FileBuffer> input(stdin, std::ios_base::in,
                                                things::kInputBlockSize + 1);
  static things::InPlaceOutput<FileBuffer> output(
      stdout, std::ios_base::out, things::kOutputBufferSize + 1);
#else
  // Unbuffered, stdout makes one write for each flush of the console, and
  // a failed write says how much of it was written.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  static things::CFileInput input(stdin);
  static things::CFileOutput output(stdout);
#endif
  static things::Console console(input, output);
  return things::runDialogue(console);
}
