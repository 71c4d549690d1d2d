// SPDX-License-Identifier: MIT
// Runs the built program under strace, which makes its reads of standard
// input or its writes to standard output fail with EINTR, as a signal that
// arrives during the call would. The call must simply be made again: the
// output and the exit status are those of an undisturbed run, and nothing
// is written to standard error.
//
// strace's -P keeps the injection to calls on the program's own input and
// output files: the dynamic loader's reads of the shared libraries come
// first, and how many there are depends on the build.
//
// A write that takes only part of what it was given is the other call that
// must be finished: strace cannot make one, since it skips the call it
// injects into, so a preloaded shim does.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "console_reading.h"
#include "program_under_test.h"
#include "text_file.h"
#include "transcript_text.h"

namespace {

constexpr std::chrono::seconds kTimeout{30};

// The executable `name` in a directory of PATH, or "" when there is none.
std::string findInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path == nullptr ? "" : path);
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

// `path` with every symbolic link resolved, as strace reports the files it
// watches; "" when it cannot be resolved.
std::string canonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) == nullptr ? "" : resolved;
}

// Succeeds when `actual` is `expected`; a failure shows where they part,
// not the whole of two long transcripts.
::testing::AssertionResult sameText(const std::string& actual,
                                    const std::string& expected) {
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  std::size_t at = 0;
  while (at < actual.size() && at < expected.size() &&
         actual[at] == expected[at]) {
    ++at;
  }
  const std::size_t from = at < 40 ? 0 : at - 40;
  return ::testing::AssertionFailure()
         << actual.size() << " characters instead of " << expected.size()
         << ", the first difference at " << at << ":\n  got      "
         << ::testing::PrintToString(actual.substr(from, 80)) << "\n  expected "
         << ::testing::PrintToString(expected.substr(from, 80));
}

// A dialogue of 140 KiB, several input blocks however large a read the
// program makes, so that many of its reads are interrupted. Every
// character counts: a lost or repeated one changes a name that is looked
// up, or merges two answers, and so changes the output.
std::string longDialogue() {
  std::string input = "1 42 pear\n1 -7 apple\n";
  for (int i = 0; i < 140; ++i) {
    input += i % 2 == 0 ? "2 pear" : "2 apple";
    // Runs of different lengths, so that the ends of the reads fall on
    // every kind of character.
    input += std::string(997 + static_cast<std::size_t>(i % 7), ' ') + "\n";
  }
  return input + "3\n4\n";
}

// What strace's trace shows of the faults it injected.
std::size_t injectionCount(const std::string& trace) {
  std::size_t count = 0;
  for (std::size_t at = trace.find("(INJECTED)"); at != std::string::npos;
       at = trace.find("(INJECTED)", at + 1)) {
    ++count;
  }
  return count;
}

TEST(InterruptedCallTest, InterruptedReadsAndWritesAreMadeAgain) {
  const std::string strace = findInPath("strace");
  if (strace.empty()) {
    GTEST_SKIP() << "strace is not installed (Debian package strace)";
  }
  {
    // ptrace may be denied, in a container say.
    ChildStreams noInput;
    noInput.input = ChildInput::kClosed;
    ChildProcess probe(std::vector<std::string>{strace, "-f", "-o", "/dev/null",
                                                "/bin/sh", "-c", "exit 7"},
                       noInput);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.readToEnd(kTimeout));
    if (probe.wait(kTimeout) != 7) {
      GTEST_SKIP() << "strace cannot trace a program here: " << probe.errors();
    }
  }

  TextFile input(longDialogue());
  ASSERT_FALSE(input.path().empty());
  const std::string inputPath = canonicalPath(input.path());
  ASSERT_FALSE(inputPath.empty());
  std::string undisturbed;
  {
    ChildProcess things(programUnderTest(),
                        ChildStreams::inputFromFile(inputPath));
    ASSERT_TRUE(things.started());
    ASSERT_TRUE(things.readToEnd(kTimeout));
    ASSERT_EQ(things.wait(kTimeout), 0);
    undisturbed = things.output();
    ASSERT_TRUE(endsWith(undisturbed, kFarewell));
  }

  // Every system call that reads or writes a file, whichever the library
  // chooses.
  const std::string kReads = "read,readv,pread64,preadv,preadv2";
  const std::string kWrites = "write,writev,pwrite64,pwritev,pwritev2";
  const std::string kReadsAndWrites = kReads + "," + kWrites;
  struct Case {
    const char* what;
    std::string calls;  // the system calls that are interrupted
  } const kCases[] = {
      {"reads of standard input", kReads},
      {"writes to standard output", kWrites},
      {"both", kReadsAndWrites},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TextFile output("");
    TextFile trace("");
    ASSERT_FALSE(output.path().empty());
    ASSERT_FALSE(trace.path().empty());
    const std::string outputPath = canonicalPath(output.path());
    ASSERT_FALSE(outputPath.empty());
    // Every other call on the two files fails, the first included: each
    // must be made again, and the call made again succeeds.
    ChildStreams streams = ChildStreams::inputFromFile(inputPath);
    streams.output = ChildOutput::kFile;
    streams.outputPath = outputPath;
    // A sanitized program cannot look for leaks while it is traced; the
    // other settings it was given, its bound of memory among them, stay.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    streams.environment.emplace_back(
        std::string("ASAN_OPTIONS=") +
        (sanitizerOptions == nullptr ? "" : sanitizerOptions) +
        ":detect_leaks=0");
    ChildProcess things(
        std::vector<std::string>{strace, "-f", "-o", trace.path(), "-P",
                                 inputPath, "-P", outputPath, "-e",
                                 "trace=" + c.calls, "-e",
                                 "inject=" + c.calls + ":error=EINTR:when=1+2",
                                 "--", programUnderTest()},
        streams);
    ASSERT_TRUE(things.started());
    EXPECT_EQ(things.wait(kTimeout), 0);
    EXPECT_EQ(things.errors(), "");
    EXPECT_TRUE(sameText(output.contents(), undisturbed));
    EXPECT_GE(injectionCount(trace.contents()), 1U)
        << "strace interrupted no call, so this showed nothing";
  }
}

#if defined(THINGS_SYSTEM_CALL_SHIM)
// What the program writes on `streams`.
std::string outputFor(const ChildStreams& streams) {
  ChildProcess things(programUnderTest(), streams);
  if (!things.started()) {
    return "(not started)";
  }
  things.readToEnd(kTimeout);
  const int status = things.wait(kTimeout);
  return status == 0 && things.errors().empty()
             ? things.output()
             : "(status " + std::to_string(status) + ", " + things.errors() +
                   ")";
}
#endif

TEST(ShortWriteTest, ShortWritesAreFinishedFromWhereTheyStopped) {
#if !defined(THINGS_SYSTEM_CALL_SHIM)
  GTEST_SKIP() << "the system call shim cannot be preloaded into this build";
#else
  TextFile input(longDialogue());
  ASSERT_FALSE(input.path().empty());
  const ChildStreams plain = ChildStreams::inputFromFile(input.path());
  const std::string undisturbed = outputFor(plain);
  ASSERT_TRUE(endsWith(undisturbed, kFarewell)) << undisturbed.substr(0, 200);
  // Pieces of one character, of a few that do not divide the buffer, and
  // of one less than it holds.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, things::kOutputBufferSize - 1}) {
    SCOPED_TRACE("writes of at most " + std::to_string(piece));
    ChildStreams shimmed = plain;
    shimmed.preload = THINGS_SYSTEM_CALL_SHIM;
    shimmed.environment = {"THINGS_WRITE_PIECE=" + std::to_string(piece)};
    EXPECT_TRUE(sameText(outputFor(shimmed), undisturbed));
  }
#endif
}

}  // namespace
