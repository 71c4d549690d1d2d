// SPDX-License-Identifier: MIT
// Drives the built program through pipes the way a person at the console
// does: each answer is sent only once the prompt for it has arrived. A
// prompt that is not flushed before the program waits makes this fail, and
// so does a program that holds back an answer until a newline or a full
// buffer follows it. Then the keys that end it at a terminal: Ctrl-D and
// Ctrl-C.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_under_test.h"
#include "transcript_text.h"

namespace {

constexpr std::chrono::seconds kTimeout{5};

struct Step {
  std::string prompt;  // what must arrive before the answer is sent
  std::string answer;
};

// Sends each answer of `steps` once its prompt has arrived, then expects
// the farewell and status 0. The pipe stays open to the end: the program
// must act on each answer as it is.
void expectEachPromptBeforeItsAnswer(const std::vector<Step>& steps) {
  ChildProcess things(programUnderTest());
  ASSERT_TRUE(things.started());
  std::string transcript;
  for (const Step& step : steps) {
    transcript += step.prompt;
    ASSERT_TRUE(things.readUntil(transcript, kTimeout));
    ASSERT_TRUE(things.send(step.answer));
  }
  EXPECT_TRUE(things.readToEnd(kTimeout));
  EXPECT_EQ(things.output(), transcript + kFarewell);
  EXPECT_EQ(things.wait(kTimeout), 0);
}

TEST(InteractiveTest, EveryPromptArrivesBeforeItsAnswerIsSent) {
  expectEachPromptBeforeItsAnswer({
      {kStart, "1\n"},
      {"\n\nEnter a number: ", "42\n"},
      {"\n\nEnter a name: ", "pear\n"},
      {kMenu, "1\n"},
      {"\n\nEnter a number: ", "x\n"},
      {"\nSorry, that is not a whole number\n\nEnter a number: ", "-7\n"},
      {"\n\nEnter a name: ", "abcdefghijklmnopqrstu\n"},
      {"\nSorry, a name can have at most 19 characters\n\nEnter a name: ",
       "apple\n"},
      {kMenu, "2\n"},
      {"\nEnter the name of the thing you want displayed: ", "pear\n"},
      {"\nFound it! \n\nThing's name is: pear...number is: 42" + kMenu, "3\n"},
      {"\n\nbefore sort things: \n"
       "\n\nThing's name is: pear...number is: 42"
       "\n\nThing's name is: apple...number is: -7"
       "\n\nafter sort things: \n"
       "\n\nThing's name is: apple...number is: -7"
       "\n\nThing's name is: pear...number is: 42" +
           kMenu,
       "9\n"},
      {"\nSORRY, INVALID CHOICE. PLEASE TRY AGAIN" + kMenu, "4\n"},
  });
}

// An answer is complete at the white space after it: one that ends in a
// space, with no newline yet, is answered at once.
TEST(InteractiveTest, AnAnswerEndedByASpaceNeedsNoNewline) {
  expectEachPromptBeforeItsAnswer({
      {kStart, "1 "},
      {"\n\nEnter a number: ", "42 "},
      {"\n\nEnter a name: ", "pear "},
      {kMenu, "2 "},
      {"\nEnter the name of the thing you want displayed: ", "pear "},
      {"\nFound it! \n\nThing's name is: pear...number is: 42" + kMenu, "3 "},
      {"\n\nbefore sort things: \n"
       "\n\nThing's name is: pear...number is: 42"
       "\n\nafter sort things: \n"
       "\n\nThing's name is: pear...number is: 42" +
           kMenu,
       "4 "},
  });
}

TEST(InteractiveTest, EndOfInputSaysGoodbye) {
  ChildProcess things(programUnderTest());
  ASSERT_TRUE(things.started());
  ASSERT_TRUE(things.readUntil(kMenu, kTimeout));
  ASSERT_TRUE(things.send("1\n"));
  ASSERT_TRUE(things.readUntil("\n\nEnter a number: ", kTimeout));
  things.closeInput();
  ASSERT_TRUE(things.readToEnd(kTimeout));
  EXPECT_EQ(things.wait(kTimeout), 0);
  const std::string tail = "\n\nEnter a number: " + kFarewell;
  EXPECT_TRUE(endsWith(things.output(), tail));
}

// Starts the program in a session of its own with `terminal` as its
// input and controlling terminal; its output is a pipe.
ChildStreams atTerminal(const PseudoTerminal& terminal) {
  ChildStreams streams = ChildStreams::inputFromFile(terminal.terminalPath());
  streams.newSession = true;
  return streams;
}

TEST(TerminalKeysTest, CtrlDEndsTheInputAtALineStartOrTwiceAfterAWord) {
  struct Case {
    const char* typed;
    const char* sameAsPiped;  // the input that ends where Ctrl-D ends it
  } const kCases[] = {
      {"1\n42\napple\n3\n\x04", "1\n42\napple\n3\n"},
      // A Ctrl-D after a half-typed word hands it over, and the word goes
      // on; after "3", only the second of the two ends the input.
      {"1\n42\nap\x04ple\n3\x04\x04", "1\n42\napple\n3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    ChildProcess piped(programUnderTest());
    ASSERT_TRUE(piped.started());
    ASSERT_TRUE(piped.send(c.sameAsPiped));
    piped.closeInput();
    ASSERT_TRUE(piped.readToEnd(kTimeout));
    ASSERT_EQ(piped.wait(kTimeout), 0);

    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.ready());
    ChildProcess things(programUnderTest(), atTerminal(terminal));
    ASSERT_TRUE(things.started());
    ASSERT_TRUE(terminal.type(c.typed));
    EXPECT_TRUE(things.readToEnd(kTimeout));
    EXPECT_EQ(things.wait(kTimeout), 0);
    EXPECT_EQ(things.output(), piped.output());
  }
}

TEST(TerminalKeysTest, CtrlCEndsAtOnceWithoutAFarewell) {
  PseudoTerminal terminal;
  ASSERT_TRUE(terminal.ready());
  ChildProcess things(programUnderTest(), atTerminal(terminal));
  ASSERT_TRUE(things.started());
  ASSERT_TRUE(terminal.type("1\n"));
  const std::string shown = kStart + "\n\nEnter a number: ";
  ASSERT_TRUE(things.readUntil(shown, kTimeout));
  ASSERT_TRUE(terminal.type("4\x03"));
  EXPECT_TRUE(things.readToEnd(kTimeout));
  EXPECT_EQ(things.wait(kTimeout), -1);
  EXPECT_EQ(things.killedBy(), SIGINT);
  EXPECT_EQ(things.output(), shown);
}

}  // namespace
