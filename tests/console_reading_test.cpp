#include "console_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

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

// Consumes and returns everything the console has not consumed yet, the
// reader's own lookahead included.
std::string rest(Console& console) {
  std::string text;
  for (int c = console.peek(); c != Console::kEnd; c = console.peek()) {
    text += static_cast<char>(c);
    console.advance();
  }
  return text;
}

// A console over a fixed input; output is kept for inspection.
class ConsoleFixture : public ::testing::Test {
 protected:
  void setInput(const std::string& text) { in_.str(text); }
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
  for (const NumberCase& c : kCases) {
    SCOPED_TRACE("input: \"" + c.input + "\"");
    std::istringstream in(c.input);
    std::ostringstream out;
    Console console(in, out);
    std::int32_t value = kUnchanged;
    EXPECT_EQ(readNumber(console, value), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(console.inputEnded(), c.result == ReadResult::kEndOfInput);
    EXPECT_EQ(rest(console), c.rest);
  }
}

TEST_F(ConsoleFixture, FailedNumberReadCanBeRepeated) {
  setInput("-0x\n");
  std::int32_t value = kUnchanged;
  EXPECT_EQ(readNumber(console_, value), ReadResult::kNotANumber);
  EXPECT_EQ(readNumber(console_, value), ReadResult::kNotANumber);
  EXPECT_EQ(value, kUnchanged);
  EXPECT_EQ(rest(console_), "-0x\n");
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
    EXPECT_EQ(rest(console), c.rest);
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
  EXPECT_EQ(rest(console_), "\nnext");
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
    EXPECT_EQ(rest(console), expectedRest);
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
  readNumber(console, value);
  EXPECT_EQ(recorder.flushed, "number: ");
  console.write("word: ");
  readWord(console, word, sizeof(word));
  EXPECT_EQ(recorder.flushed, "number: word: ");
  console.write("heading: ");
  console.endLine();
  EXPECT_EQ(recorder.flushed, "number: word: heading: \n");
}

}  // namespace
