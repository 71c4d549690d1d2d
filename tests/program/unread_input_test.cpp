// SPDX-License-Identifier: MIT
// Runs the built program on a file that it shares with what runs after it,
// as in `{ things; cat; } < file`: when the dialogue ends, the file offset
// must be just past the last character the program used, however far it
// read ahead, so that the next command reads the rest.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_under_test.h"
#include "text_file.h"
#include "transcript_text.h"

namespace {

constexpr std::chrono::seconds kTimeout{10};

// `count` characters of white space of every kind but the vertical tab and
// the form feed, mixed.
std::string whiteSpace(std::size_t count) {
  std::string text;
  while (text.size() < count) {
    text += " \t\r\n";
  }
  text.resize(count);
  return text;
}

// Runs the program on files opened with `flags`, and checks that it leaves
// each just past the last character it used.
void expectOffsetsJustPastTheLastCharacterUsed(int flags) {
  struct Case {
    const char* what;
    std::string input;
    std::string unread;  // what the program must leave at the end
  } const kCases[] = {
      // The newline after the 4 only shows where the number ends.
      {"choice 4 at once", "4\nrest", "\nrest"},
      {"choice 4 after a thing and a listing", "1 42 pear\n3\n4\n1 7 plum\n3\n",
       "\n1 7 plum\n3\n"},
      {"the end of the input without choice 4", "1 42 pear\n2 pear\n3", ""},
      // More than two of the program's 64 KiB input blocks before the 4.
      {"choice 4 after 130 KiB of white space",
       whiteSpace(2 * 64 * 1024 + 2000) + "4\nrest", "\nrest"},
      // A read of 64 KiB ends two characters into the number, which is
      // read on across the end, and what follows it is given back.
      {"choice 4 across the end of a block",
       std::string(64 * 1024 - 2, ' ') + "0004\nrest", "\nrest"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TextFile file(c.input);
    ASSERT_FALSE(file.path().empty());
    const int fd = open(file.path().c_str(), O_RDONLY | O_CLOEXEC | flags);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ChildStreams streams;
    streams.input = ChildInput::kDescriptor;
    streams.inputFd = fd;
    ChildProcess things(programUnderTest(), streams);
    ASSERT_TRUE(things.started());
    EXPECT_TRUE(things.readToEnd(kTimeout));
    EXPECT_EQ(things.wait(kTimeout), 0);
    EXPECT_TRUE(endsWith(things.output(), kFarewell));
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR),
              static_cast<off_t>(c.input.size() - c.unread.size()))
        << "of " << c.input.size() << " characters of input, these must "
        << "be left: " << ::testing::PrintToString(c.unread);
    close(fd);
  }
}

TEST(UnreadInputTest, OffsetIsJustPastTheLastCharacterUsed) {
  expectOffsetsJustPastTheLastCharacterUsed(0);
}

TEST(UnreadInputTest, SameForAFileOpenedForDirectTransfers) {
  // With O_DIRECT the system reads into the program's memory from the
  // device itself, and refuses a read whose buffer is not aligned to the
  // device's blocks; cat reads such a file.
  TextFile probe("");
  ASSERT_FALSE(probe.path().empty());
  const int fd = open(probe.path().c_str(), O_RDONLY | O_CLOEXEC | O_DIRECT);
  if (fd < 0) {
    GTEST_SKIP() << "the file system of " << probe.path()
                 << " does not open files for direct transfers (O_DIRECT): "
                 << std::strerror(errno);
  }
  close(fd);
  expectOffsetsJustPastTheLastCharacterUsed(O_DIRECT);
}

TEST(UnreadInputTest, TheNextCommandOfAShellReadsTheRest) {
  TextFile file("4\nrest\n");
  ASSERT_FALSE(file.path().empty());
  ChildProcess shell(std::vector<std::string>{"/bin/sh", "-c",
                                              R"({ "$0"; cat; } < "$1")",
                                              programUnderTest(), file.path()});
  ASSERT_TRUE(shell.started());
  shell.closeInput();
  EXPECT_TRUE(shell.readToEnd(kTimeout));
  EXPECT_EQ(shell.wait(kTimeout), 0);
  EXPECT_EQ(shell.output(), kStart + kFarewell + "\nrest\n");
  EXPECT_EQ(shell.errors(), "");
}

}  // namespace
