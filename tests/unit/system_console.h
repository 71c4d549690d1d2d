// SPDX-License-Identifier: MIT
// The program's own channel, SystemChannel, in process: standard input and
// output are redirected to files while a test uses a console on it.

#ifndef THINGS_TESTS_UNIT_SYSTEM_CONSOLE_H_
#define THINGS_TESTS_UNIT_SYSTEM_CONSOLE_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "console_reading.h"
#include "text_file.h"

namespace things {

// What a use of the program's channel gave, and what it wrote.
template <typename Result>
struct SystemRun {
  bool redirected = false;  // the standard streams could be redirected
  Result result{};
  std::string output;
};

// Runs `use` on a console of the program's own channel, with standard input
// reading `input` from a file and standard output writing to another file,
// and gives what `use` returned and what was written. Both console and
// channel are made before `use` runs, so that it can count allocations.
// Nothing may be asserted inside `use`: while it runs, the test's own report
// would go to the file too.
template <typename Use>
SystemRun<std::invoke_result_t<Use&, Console&>> onSystemChannel(
    const std::string& input, Use use) {
  SystemRun<std::invoke_result_t<Use&, Console&>> run;
  TextFile in(input);
  TextFile out("");
  if (in.path().empty() || out.path().empty()) {
    return run;
  }
  auto channel = std::make_unique<SystemChannel>();
  auto console = std::make_unique<Console>(*channel);
  static_cast<void>(std::fflush(stdout));
  const int savedIn = dup(STDIN_FILENO);
  const int savedOut = dup(STDOUT_FILENO);
  const int inFile = open(in.path().c_str(), O_RDONLY | O_CLOEXEC);
  const int outFile = open(out.path().c_str(), O_WRONLY | O_CLOEXEC);
  run.redirected = savedIn >= 0 && savedOut >= 0 && inFile >= 0 &&
                   outFile >= 0 && dup2(inFile, STDIN_FILENO) >= 0 &&
                   dup2(outFile, STDOUT_FILENO) >= 0;
  if (run.redirected) {
    run.result = use(*console);
  }
  static_cast<void>(std::fflush(stdout));
  for (const int fd : {inFile, outFile}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  if (savedIn >= 0) {
    dup2(savedIn, STDIN_FILENO);
    close(savedIn);
  }
  if (savedOut >= 0) {
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
  }
  run.output = out.contents();
  return run;
}

}  // namespace things

#endif  // THINGS_TESTS_UNIT_SYSTEM_CONSOLE_H_
