// SPDX-License-Identifier: MIT
// Runs the built program on standard streams that fail. Input that cannot
// be read ends the dialogue as if the input had ended there; output that
// cannot be written stops it at once, however much input is still waiting.
// Either way the exit status is 1, and nothing is written to standard
// error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "console_reading.h"
#include "program_under_test.h"
#include "text_file.h"
#include "transcript_text.h"

namespace {

constexpr std::chrono::seconds kTimeout{10};

// Waits for the program to end, and checks that it ended the way every
// failure of its streams ends it: with status 1 and nothing on standard
// error.
void expectQuietFailure(ChildProcess& things) {
  EXPECT_EQ(things.wait(kTimeout), 1) << "the exit status of a failure";
  EXPECT_EQ(things.errors(), "") << "standard error after a failure";
}

// What the program writes for `input` followed by the end of input.
std::string transcriptOf(const std::string& input) {
  ChildProcess things(programUnderTest());
  if (!things.started()) {
    return "(not started)";
  }
  things.send(input);
  things.closeInput();
  things.readToEnd(kTimeout);
  things.wait(kTimeout);
  return things.output();
}

struct UnreadableInputCase {
  const char* what;
  ChildStreams streams;
};

TEST(InputFailureTest, UnreadableInputEndsTheDialogueWithStatusOne) {
  ChildStreams closed;
  closed.input = ChildInput::kClosed;
  for (const UnreadableInputCase& c :
       {UnreadableInputCase{"closed", closed},
        UnreadableInputCase{"a directory", ChildStreams::inputFromFile("/")}}) {
    SCOPED_TRACE(c.what);
    ChildProcess things(programUnderTest(), c.streams);
    ASSERT_TRUE(things.started());
    EXPECT_TRUE(things.readToEnd(kTimeout));
    EXPECT_EQ(things.output(), kStart + kFarewell);
    expectQuietFailure(things);
  }
}

TEST(InputFailureTest, ReadErrorAfterAnyNumberOfBytesEndsTheInputThere) {
#if !defined(THINGS_SYSTEM_CALL_SHIM)
  GTEST_SKIP() << "the system call shim cannot be preloaded into this build";
#else
  // More than two of the console's input blocks, each of which a real
  // read fills, with no final choice 4, so that every failure is reached.
  // A number straddles the end of each full block: a failure just after
  // it cuts the number, and one just before leaves the number to be moved
  // to just before the block and read on.
  constexpr std::size_t kBlock = things::kInputBlockSize;
  std::string input = "1 5 " + std::string(40, 'n') + " ";
  input.append(kBlock - 3 - input.size(), ' ');
  input += "12345 apple\n1 ";
  input.append(2 * kBlock - 2 - input.size(), ' ');
  input += "-7654 pear\n2 pear\n3\n2 plum\n";
  TextFile whole(input);
  ASSERT_FALSE(whole.path().empty());
  std::vector<std::size_t> offsets;
  for (std::size_t k = 0; k <= 12; ++k) {
    offsets.push_back(k);
  }
  for (const std::size_t around :
       {kBlock, 2 * kBlock, input.size() - 12, input.size() - 3}) {
    for (std::size_t k = around - 4; k <= around + 4 && k < input.size(); ++k) {
      offsets.push_back(k);
    }
  }
  offsets.push_back(input.size());
  for (const std::size_t failAt : offsets) {
    SCOPED_TRACE("read fails after " + std::to_string(failAt) + " bytes");
    TextFile prefix(input.substr(0, failAt));
    ChildProcess ending(programUnderTest(),
                        ChildStreams::inputFromFile(prefix.path()));
    ASSERT_TRUE(ending.started());
    ASSERT_TRUE(ending.readToEnd(kTimeout));
    ASSERT_EQ(ending.wait(kTimeout), 0);

    ChildStreams streams = ChildStreams::inputFromFile(whole.path());
    streams.preload = THINGS_SYSTEM_CALL_SHIM;
    streams.environment = {"THINGS_READ_FAILS_AFTER=" + std::to_string(failAt)};
    ChildProcess failing(programUnderTest(), streams);
    ASSERT_TRUE(failing.started());
    EXPECT_TRUE(failing.readToEnd(kTimeout));
    EXPECT_EQ(failing.output(), ending.output());
    expectQuietFailure(failing);
  }
#endif
}

// The program in a session of its own, with one of its standard streams on
// a pseudo-terminal, which thereby becomes its controlling terminal; the
// other stream is a pipe. The test can type at the terminal and hang it up.
class TerminalTest : public ::testing::Test {
 protected:
  enum class Side { kInput, kOutput };

  // Starts the program with its `side` on the terminal.
  void startOnTerminal(Side side) {
    ASSERT_TRUE(terminal_.ready());
    ChildStreams streams =
        side == Side::kInput
            ? ChildStreams::inputFromFile(terminal_.terminalPath())
            : ChildStreams::outputToFile(terminal_.terminalPath());
    streams.newSession = true;
    things_.emplace(programUnderTest(), streams);
    ASSERT_TRUE(things_->started());
  }

  PseudoTerminal terminal_;
  // Ends before the terminal does.
  std::optional<ChildProcess> things_;
};

TEST_F(TerminalTest, InputThatHangsUpEndsTheDialogueWithStatusOne) {
  const std::string typed = "1 42 apple\n2 apple\n";
  const std::string expected = transcriptOf(typed);
  ASSERT_TRUE(endsWith(expected, kFarewell));

  ASSERT_NO_FATAL_FAILURE(startOnTerminal(Side::kInput));
  ASSERT_TRUE(terminal_.type(typed));
  ASSERT_TRUE(things_->readUntil(
      expected.substr(0, expected.size() - kFarewell.size()), kTimeout));
  // A hang-up while the program waits for an answer fails its read. One
  // that comes before it reads again is reported to it as the end of the
  // input instead.
  ASSERT_TRUE(things_->waitUntilWaitingForInput(kTimeout));
  terminal_.hangUp();
  EXPECT_TRUE(things_->readToEnd(kTimeout));
  EXPECT_EQ(things_->output(), expected);
  expectQuietFailure(*things_);
}

TEST(OutputFailureTest, FullDiskEndsAtOnceWithStatusOne) {
  std::string commands;
  for (int i = 0; i < 500000; ++i) {
    commands += "3\n";  // like `yes 3`
  }
  TextFile file(commands);
  ASSERT_FALSE(file.path().empty());
  // The child shares this descriptor's offset, which shows how far it read.
  const int input = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  ChildStreams streams = ChildStreams::outputToFile("/dev/full");
  streams.input = ChildInput::kDescriptor;
  streams.inputFd = input;
  ChildProcess things(programUnderTest(), streams);
  ASSERT_TRUE(things.started());
  expectQuietFailure(things);
  // The first prompt could not be shown, so no answer was read.
  EXPECT_EQ(lseek(input, 0, SEEK_CUR), 0);
  close(input);
}

TEST(OutputFailureTest, ClosedPipeEndsWithStatusOne) {
  ChildProcess things(programUnderTest());
  ASSERT_TRUE(things.started());
  things.closeOutput();
  // The child may be gone before all of this arrives.
  things.send(std::string(100000, '3') + "\n");
  things.closeInput();
  expectQuietFailure(things);
}

TEST(OutputFailureTest, FailureOfTheFarewellAloneGivesStatusOne) {
  ChildProcess things(programUnderTest());
  ASSERT_TRUE(things.started());
  ASSERT_TRUE(things.readUntil(kStart, kTimeout));
  // Everything up to the last menu has been read; only the farewell is
  // left to write, into a pipe whose reader has gone.
  things.closeOutput();
  things.send("4\n");
  things.closeInput();
  expectQuietFailure(things);
}

TEST(OutputFailureTest, ClosedOutputEndsWithStatusOne) {
  ChildStreams streams;
  streams.output = ChildOutput::kClosed;
  ChildProcess things(programUnderTest(), streams);
  ASSERT_TRUE(things.started());
  things.send("3\n3\n");
  things.closeInput();
  expectQuietFailure(things);
}

TEST_F(TerminalTest, OutputThatHangsUpEndsWithStatusOne) {
  ASSERT_NO_FATAL_FAILURE(startOnTerminal(Side::kOutput));
  // The first menu has been shown and the program waits for a choice when
  // the terminal goes; the listing it then asks for cannot be shown.
  ASSERT_TRUE(things_->waitUntilWaitingForInput(kTimeout));
  terminal_.hangUp();
  things_->send("3\n");
  things_->closeInput();
  expectQuietFailure(*things_);
}

TEST(OutputFailureTest, NormalEndsHaveStatusZero) {
  for (const char* input : {"3\n4\n", "3\n"}) {
    SCOPED_TRACE(input);
    ChildProcess things(programUnderTest());
    ASSERT_TRUE(things.started());
    things.send(input);
    things.closeInput();
    EXPECT_TRUE(things.readToEnd(kTimeout));
    EXPECT_EQ(things.wait(kTimeout), 0);
    EXPECT_NE(things.output().find(kFarewell), std::string::npos);
    EXPECT_EQ(things.errors(), "");
  }
}

}  // namespace
