// SPDX-License-Identifier: MIT
#include "console_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "failing_streams.h"

namespace things {

void PrintTo(ReadResult result, std::ostream* os) {
  switch (result) {
    case ReadResult::kOk:
      *os << "kOk";
      return;
    case ReadResult::kNotANumber:
      *os << "kNotANumber";
      return;
    case ReadResult::kTooLong:
      *os << "kTooLong";
      return;
    case ReadResult::kEndOfInput:
      *os << "kEndOfInput";
      return;
  }
}

namespace {

// What the readers of `console` have left of `input`.
std::string rest(const Console& console, const std::string& input) {
  return input.substr(
      static_cast<std::size_t>(console.inputConsumedForTesting()));
}

// A console over a fixed input; output is kept for inspection.
class ConsoleFixture : public ::testing::Test {
 protected:
  void setInput(const std::string& text) {
    input_ = text;
    in_.str(text);
  }
  std::string rest() const { return things::rest(console_, input_); }
  std::string input_;
  std::istringstream in_;
  std::ostringstream out_;
  Console console_{in_, out_};
};

struct NumberCase {
  std::string input;
  ReadResult result;
  std::int32_t value;  // stored value; unchanged on failure
  std::string rest;    // what the read leaves in the input
};

constexpr std::int32_t kUnchanged = 12345;

// Reads one number from each case's input and checks the result, the value
// stored and what is left.
template <std::size_t N>
void expectNumberCases(const NumberCase (&cases)[N]) {
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("input: \"" + c.input + "\"");
    std::istringstream in(c.input);
    std::ostringstream out;
    Console console(in, out);
    std::int32_t value = kUnchanged;
    EXPECT_EQ(readNumber(console, value), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(console.inputEnded(), c.result == ReadResult::kEndOfInput);
    EXPECT_EQ(rest(console, c.input), c.rest);
  }
}

TEST(ReadNumberTest, FollowsTheNumberRules) {
  const std::string twentyNines(20, '9');
  const NumberCase kCases[] = {
      {"42\n", ReadResult::kOk, 42, "\n"},
      {"+7\n", ReadResult::kOk, 7, "\n"},
      {"-0x10\n", ReadResult::kOk, -16, "\n"},
      {"0x1f\n", ReadResult::kOk, 31, "\n"},
      {"0X1F\n", ReadResult::kOk, 31, "\n"},
      {"0xAbCdEf", ReadResult::kOk, 0xabcdef, ""},
      {"010\n", ReadResult::kOk, 8, "\n"},
      {"0778", ReadResult::kOk, 63, "8"},
      {"09\n", ReadResult::kOk, 0, "9\n"},
      {"00x5\n", ReadResult::kOk, 0, "x5\n"},
      {"0x1g", ReadResult::kOk, 1, "g"},
      {"12abc\n", ReadResult::kOk, 12, "abc\n"},
      {"0", ReadResult::kOk, 0, ""},
      {"-0\n", ReadResult::kOk, 0, "\n"},
      {"7-3", ReadResult::kOk, 7, "-3"},
      {"1 2", ReadResult::kOk, 1, " 2"},
      // Every kind of white space before the number is consumed, none after.
      {" \t\n\v\f\r5 \t", ReadResult::kOk, 5, " \t"},
      // The ends of the 32-bit range, and one past them, in every base.
      {"2147483647", ReadResult::kOk, INT32_MAX, ""},
      {"2147483648", ReadResult::kOk, INT32_MAX, ""},
      {"-2147483648", ReadResult::kOk, INT32_MIN, ""},
      {"-2147483649", ReadResult::kOk, INT32_MIN, ""},
      {"0x7fffffff", ReadResult::kOk, INT32_MAX, ""},
      {"0x80000000", ReadResult::kOk, INT32_MAX, ""},
      {"-0x80000000", ReadResult::kOk, INT32_MIN, ""},
      {"-0x80000001", ReadResult::kOk, INT32_MIN, ""},
      {"017777777777", ReadResult::kOk, INT32_MAX, ""},
      {"020000000000", ReadResult::kOk, INT32_MAX, ""},
      {"-020000000000", ReadResult::kOk, INT32_MIN, ""},
      // At most 15 characters are taken, sign and prefix included.
      {twentyNines + "\n", ReadResult::kOk, INT32_MAX, "99999\n"},
      {"+12345678901234567", ReadResult::kOk, INT32_MAX, "567"},
      {"-0x00000000000012", ReadResult::kOk, 0, "12"},
      {"-0xfffffffffffff", ReadResult::kOk, INT32_MIN, "f"},
      {"000000000000000000000001", ReadResult::kOk, 0, "000000001"},
      // No digit: the characters of the scan stay where they were.
      {"+\n", ReadResult::kNotANumber, kUnchanged, "+\n"},
      {"-", ReadResult::kNotANumber, kUnchanged, "-"},
      {"0x\n", ReadResult::kNotANumber, kUnchanged, "0x\n"},
      {"-0x\n", ReadResult::kNotANumber, kUnchanged, "-0x\n"},
      {"+0Xg", ReadResult::kNotANumber, kUnchanged, "+0Xg"},
      {"  abc\n", ReadResult::kNotANumber, kUnchanged, "abc\n"},
      {"- 5", ReadResult::kNotANumber, kUnchanged, "- 5"},
      {"++1", ReadResult::kNotANumber, kUnchanged, "++1"},
      {"\xe9", ReadResult::kNotANumber, kUnchanged, "\xe9"},
      // Nothing but white space.
      {"", ReadResult::kEndOfInput, kUnchanged, ""},
      {" \t\n\v\f\r", ReadResult::kEndOfInput, kUnchanged, ""},
  };
  expectNumberCases(kCases);
}

TEST(ReadNumberTest, TakesEveryDigitOfItsBaseAndStopsJustOutside) {
  const NumberCase kCases[] = {
      // Every digit value of every base.
      {"1234567890", ReadResult::kOk, 1234567890, ""},
      {"01234567", ReadResult::kOk, 01234567, ""},
      {"0x01234567", ReadResult::kOk, 0x1234567, ""},
      {"0x89abcde", ReadResult::kOk, 0x89abcde, ""},
      {"0X9ABCDEF", ReadResult::kOk, 0x9abcdef, ""},
      // The characters on either side of each digit range end the scan.
      {"9/", ReadResult::kOk, 9, "/"},
      {"9:", ReadResult::kOk, 9, ":"},
      {"07/", ReadResult::kOk, 7, "/"},
      {"078", ReadResult::kOk, 7, "8"},
      {"079", ReadResult::kOk, 7, "9"},
      {"0xf/", ReadResult::kOk, 15, "/"},
      {"0x9:", ReadResult::kOk, 9, ":"},
      {"0xA@", ReadResult::kOk, 10, "@"},
      {"0xFG", ReadResult::kOk, 15, "G"},
      {"0xa`", ReadResult::kOk, 10, "`"},
      {"0xfg", ReadResult::kOk, 15, "g"},
      {"9@", ReadResult::kOk, 9, "@"},
      {"9a", ReadResult::kOk, 9, "a"},
      // A prefix followed by one of them is no number at all.
      {"0x/", ReadResult::kNotANumber, kUnchanged, "0x/"},
      {"0x:", ReadResult::kNotANumber, kUnchanged, "0x:"},
      {"0x@", ReadResult::kNotANumber, kUnchanged, "0x@"},
      {"0xG", ReadResult::kNotANumber, kUnchanged, "0xG"},
      {"0x`", ReadResult::kNotANumber, kUnchanged, "0x`"},
      {"0xg", ReadResult::kNotANumber, kUnchanged, "0xg"},
      {"/1", ReadResult::kNotANumber, kUnchanged, "/1"},
      {":1", ReadResult::kNotANumber, kUnchanged, ":1"},
  };
  expectNumberCases(kCases);
}

TEST_F(ConsoleFixture, FailedNumberReadCanBeRepeated) {
  setInput("-0x\n");
  std::int32_t value = kUnchanged;
  EXPECT_EQ(readNumber(console_, value), ReadResult::kNotANumber);
  EXPECT_EQ(readNumber(console_, value), ReadResult::kNotANumber);
  EXPECT_EQ(value, kUnchanged);
  EXPECT_EQ(rest(), "-0x\n");
}

TEST_F(ConsoleFixture, NumbersAndWordsFollowEachOther) {
  setInput("1 42 apple\n-0x\t7\npear");
  char word[20];
  std::int32_t value = 0;
  ASSERT_EQ(readNumber(console_, value), ReadResult::kOk);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(readNumber(console_, value), ReadResult::kOk);
  EXPECT_EQ(value, 42);
  ASSERT_EQ(readWord(console_, word, sizeof(word)), ReadResult::kOk);
  EXPECT_STREQ(word, "apple");
  // A failed number leaves its text for the word read that follows.
  ASSERT_EQ(readNumber(console_, value), ReadResult::kNotANumber);
  ASSERT_EQ(readWord(console_, word, sizeof(word)), ReadResult::kOk);
  EXPECT_STREQ(word, "-0x");
  ASSERT_EQ(readNumber(console_, value), ReadResult::kOk);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(readWord(console_, word, sizeof(word)), ReadResult::kOk);
  EXPECT_STREQ(word, "pear");
  EXPECT_FALSE(console_.inputEnded());
  EXPECT_EQ(readNumber(console_, value), ReadResult::kEndOfInput);
  EXPECT_TRUE(console_.inputEnded());
}

struct WordCase {
  std::string input;
  ReadResult result;
  std::string word;
  std::string rest;
};

TEST(ReadWordTest, TakesOneWordOfAtMost19Characters) {
  const std::string longest(19, 'n');
  const WordCase kCases[] = {
      {"apple pear\n", ReadResult::kOk, "apple", " pear\n"},
      {" \t\n\v\f\rword\r\n", ReadResult::kOk, "word", "\r\n"},
      {"a\tb", ReadResult::kOk, "a", "\tb"},
      {"word", ReadResult::kOk, "word", ""},
      {"-0x12abc,;!", ReadResult::kOk, "-0x12abc,;!", ""},
      {"caf\xc3\xa9 \xff", ReadResult::kOk, "caf\xc3\xa9", " \xff"},
      {longest + "\n", ReadResult::kOk, longest, "\n"},
      {longest + "n next", ReadResult::kTooLong, "", " next"},
      {std::string(1000, 'w'), ReadResult::kTooLong, "", ""},
      {"", ReadResult::kEndOfInput, "", ""},
      {"  \n\r\n", ReadResult::kEndOfInput, "", ""},
  };
  for (const WordCase& c : kCases) {
    SCOPED_TRACE("input: \"" + c.input.substr(0, 40) + "\"");
    std::istringstream in(c.input);
    std::ostringstream out;
    Console console(in, out);
    char word[20];
    std::memset(word, 'x', sizeof(word));
    EXPECT_EQ(readWord(console, word, sizeof(word)), c.result);
    EXPECT_EQ(std::string(word), c.word);
    EXPECT_EQ(console.inputEnded(), c.result == ReadResult::kEndOfInput);
    EXPECT_EQ(rest(console, c.input), c.rest);
  }
}

TEST_F(ConsoleFixture, LongWordWritesNothingPastTheBuffer) {
  setInput(std::string(1 << 20, 'w') + "\nnext");
  struct {
    char word[20];
    char guard[16];
  } buffer;
  std::memset(&buffer, '#', sizeof(buffer));
  EXPECT_EQ(readWord(console_, buffer.word, sizeof(buffer.word)),
            ReadResult::kTooLong);
  EXPECT_EQ(std::string(buffer.guard, sizeof(buffer.guard)),
            std::string(sizeof(buffer.guard), '#'));
  EXPECT_EQ(rest(), "\nnext");
}

TEST(SkipRestOfLineTest, ConsumesThroughTheNewline) {
  const std::pair<std::string, std::string> kCases[] = {
      {"abc def\nnext\n", "next\n"},
      {"\n\n", "\n"},
      {"no newline", ""},
      {"", ""},
  };
  for (const auto& [input, expectedRest] : kCases) {
    SCOPED_TRACE("input: \"" + input + "\"");
    std::istringstream in(input);
    std::ostringstream out;
    Console console(in, out);
    skipRestOfLine(console);
    EXPECT_FALSE(console.inputEnded());
    EXPECT_EQ(rest(console, input), expectedRest);
  }
}

TEST(WriteNumberTest, WritesPlainDecimal) {
  const std::pair<std::int32_t, const char*> kCases[] = {
      {0, "0"},
      {7, "7"},
      {-5, "-5"},
      {1000000, "1000000"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const auto& [value, text] : kCases) {
    std::istringstream in;
    std::ostringstream out;
    Console console(in, out);
    console.writeNumber(value);
    console.flush();
    EXPECT_EQ(out.str(), text);
  }
}

// An output buffer that remembers what had been written at its last flush.
class FlushRecorder : public std::stringbuf {
 public:
  std::string flushed;

 protected:
  int sync() override {
    flushed = str();
    return 0;
  }
};

TEST(ConsoleOutputTest, EveryReadAndEndOfLineFlushes) {
  std::istringstream in("1 word");
  FlushRecorder recorder;
  std::ostream out(&recorder);
  Console console(in, out);
  std::int32_t value = 0;
  char word[20];

  console.write("number: ");
  EXPECT_EQ(readNumber(console, value), ReadResult::kOk);
  EXPECT_EQ(recorder.flushed, "number: ");
  console.write("word: ");
  EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kOk);
  EXPECT_EQ(recorder.flushed, "number: word: ");
  console.write("heading: ");
  console.endLine();
  EXPECT_EQ(recorder.flushed, "number: word: heading: \n");
}

// Input that ends exactly `before` characters into the second block, with
// white space filling everything in front of `text`.
std::string acrossBlocks(const std::string& text, std::size_t before) {
  return std::string(Console::kInputBlockSize - before, ' ') + text;
}

TEST(BlockBoundaryTest, NumbersAndWordsReadAcrossTheBlockEdge) {
  const std::string fifteen = "-00000000000001";  // a full-length scan
  ASSERT_EQ(fifteen.size(), static_cast<std::size_t>(kMaxNumberLength));
  // Every split of each text between the first block and the next, with
  // the stream handing over everything at once or a few characters at a
  // time.
  for (const std::size_t piece : {std::string::npos, std::size_t{7}}) {
    for (std::size_t before = 1; before <= fifteen.size(); ++before) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", split " +
                   std::to_string(before));
      const std::string input = acrossBlocks(
          fifteen + "2 -0x7fffffffg " + "0xg word" + " \n+", before);
      FailingInput source(input, input.size(), piece);
      std::istream in(&source);
      std::ostringstream out;
      Console console(in, out);
      std::int32_t value = 0;
      char word[20];
      EXPECT_EQ(readNumber(console, value), ReadResult::kOk);
      EXPECT_EQ(value, -1);
      EXPECT_EQ(readNumber(console, value), ReadResult::kOk);
      EXPECT_EQ(value, 2);
      EXPECT_EQ(readNumber(console, value), ReadResult::kOk);
      EXPECT_EQ(value, INT32_MIN + 1);
      EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kOk);
      EXPECT_STREQ(word, "g");
      EXPECT_EQ(readNumber(console, value), ReadResult::kNotANumber);
      EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kOk);
      EXPECT_STREQ(word, "0xg");
      EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kOk);
      EXPECT_STREQ(word, "word");
      skipRestOfLine(console);
      EXPECT_EQ(rest(console, input), "+");
      // The scan of "+" runs into the read error that follows it.
      EXPECT_EQ(readNumber(console, value), ReadResult::kNotANumber);
      EXPECT_TRUE(console.inputFailed());
    }
  }
}

TEST(BlockBoundaryTest, RunsLongerThanABlockAreReadToTheirEnd) {
  const std::size_t kLong = 3 * Console::kInputBlockSize + 5;
  const std::string input = std::string(kLong, ' ') + "\t" +
                            std::string(kLong, 'w') + " 17 short " +
                            std::string(kLong, 'x') + "\nnext";
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out);
  char word[20];
  std::int32_t value = 0;
  EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kTooLong);
  EXPECT_EQ(rest(console, input).substr(0, 4), " 17 ");
  EXPECT_EQ(readNumber(console, value), ReadResult::kOk);
  EXPECT_EQ(value, 17);
  EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kOk);
  EXPECT_STREQ(word, "short");
  skipRestOfLine(console);
  EXPECT_EQ(rest(console, input), "next");
}

TEST(NulByteTest, IsAnOrdinaryCharacterOfAWord) {
  using namespace std::string_literals;
  const std::string input = "ab\0cd 0123456789\0abcdefghi\n\0 7"s;
  std::istringstream in(input);
  std::ostringstream out;
  Console console(in, out);
  char word[20];
  EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kOk);
  EXPECT_EQ(std::string(word, 6), "ab\0cd\0"s);
  // It counts towards the 19 characters a word may have.
  EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kTooLong);
  std::int32_t value = 0;
  EXPECT_EQ(readNumber(console, value), ReadResult::kNotANumber);
  EXPECT_EQ(rest(console, input), "\0 7"s);
  skipRestOfLine(console);
  EXPECT_FALSE(console.inputEnded());
}

// How the readers see a read error: as the end of the input at that point,
// with the failure remembered.
TEST(ReadErrorTest, EndsTheInputWhereItHappens) {
  struct {
    std::string input;
    std::size_t failAt;
    std::int32_t value;  // from the first readNumber, kUnchanged if none
    ReadResult second;   // the result of a readWord after it
  } const kCases[] = {
      {"", 0, kUnchanged, ReadResult::kEndOfInput},
      {"   ", 3, kUnchanged, ReadResult::kEndOfInput},
      {"12 apple", 2, 12, ReadResult::kEndOfInput},
      {"12 apple", 1, 1, ReadResult::kEndOfInput},
      {"12 apple", 5, 12, ReadResult::kOk},
      {"0x1f", 2, kUnchanged, ReadResult::kOk},  // "0x" is left for the word
  };
  for (const auto& c : kCases) {
    for (const std::size_t piece : {std::string::npos, std::size_t{1}}) {
      SCOPED_TRACE(c.input.substr(0, c.failAt) + " | piece " +
                   std::to_string(piece));
      FailingInput source(c.input, c.failAt, piece);
      std::istream in(&source);
      std::ostringstream out;
      Console console(in, out);
      std::int32_t value = kUnchanged;
      static_cast<void>(readNumber(console, value));  // the value tells
      EXPECT_EQ(value, c.value);
      char word[20];
      EXPECT_EQ(readWord(console, word, sizeof(word)), c.second);
      EXPECT_EQ(readWord(console, word, sizeof(word)), ReadResult::kEndOfInput);
      EXPECT_TRUE(console.inputEnded());
      EXPECT_TRUE(console.inputFailed());
      EXPECT_EQ(console.inputConsumedForTesting(), c.failAt);
    }
  }
}

TEST(ReadErrorTest, AStreamWithoutABufferHasFailed) {
  std::istream in(nullptr);
  std::ostringstream out;
  Console console(in, out);
  std::int32_t value = 0;
  EXPECT_EQ(readNumber(console, value), ReadResult::kEndOfInput);
  EXPECT_TRUE(console.inputFailed());
}

TEST(ReadErrorTest, AnInputThatEndsHasNotFailed) {
  std::istringstream in("4");
  std::ostringstream out;
  Console console(in, out);
  std::int32_t value = 0;
  EXPECT_EQ(readNumber(console, value), ReadResult::kOk);
  EXPECT_EQ(readNumber(console, value), ReadResult::kEndOfInput);
  EXPECT_FALSE(console.inputFailed());
}

// An output buffer that counts the calls that hand it text (the stream's
// write() makes one each) and the flushes.
class CallCounter : public std::stringbuf {
 public:
  int writes = 0;
  int syncs = 0;

 protected:
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    ++writes;
    return std::stringbuf::xsputn(text, n);
  }
  int sync() override {
    ++syncs;
    return 0;
  }
};

TEST(ConsoleOutputTest, HandsOverOutputOnceForEachFlush) {
  CallCounter counter;
  std::ostream out(&counter);
  std::istringstream in;
  Console console(in, out);
  console.write("one ");
  console.writeNumber(-2);
  console.write(" three");
  EXPECT_EQ(counter.writes, 0);
  console.flush();
  EXPECT_EQ(counter.writes, 1);
  EXPECT_EQ(counter.syncs, 1);
  EXPECT_EQ(counter.str(), "one -2 three");

  // More than the console holds is handed over early, in whole buffers.
  const std::string big(2 * Console::kOutputBufferSize + 1, 'b');
  console.write(big.c_str());
  EXPECT_EQ(counter.writes, 3);
  EXPECT_EQ(counter.syncs, 1);
  console.endLine();
  EXPECT_EQ(counter.writes, 4);
  EXPECT_EQ(counter.syncs, 2);
  EXPECT_EQ(counter.str(), "one -2 three" + big + "\n");
}

}  // namespace
}  // namespace things
