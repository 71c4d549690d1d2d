// SPDX-License-Identifier: MIT
#include "console_reading.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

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

// What the read helpers below give instead of a number or a word when the
// read fails.
const std::string kNotANumberMark = "(not a number)";
const std::string kTooLongMark = "(too long)";
const std::string kEndMark = "(end of input)";

// The value a failed number read must leave alone.
constexpr std::int32_t kUnchanged = 12345;
// The size of the word buffer: words of at most 19 characters fit.
constexpr std::size_t kWordSize = 20;

std::string markFor(ReadResult result) {
  switch (result) {
    case ReadResult::kOk:
      return "(ok)";
    case ReadResult::kNotANumber:
      return kNotANumberMark;
    case ReadResult::kTooLong:
      return kTooLongMark;
    case ReadResult::kEndOfInput:
      return kEndMark;
  }
  return "(no result)";
}

// The number readNumber() gives, in decimal, or the mark of its result,
// with what it stored all the same when it failed.
std::string readNumberText(Console& console) {
  std::int32_t value = kUnchanged;
  const ReadResult result = readNumber(console, value);
  if (result == ReadResult::kOk) {
    return std::to_string(value);
  }
  return markFor(result) +
         (value == kUnchanged ? "" : " but stored " + std::to_string(value));
}

// The word readWord() gives into a buffer of `size`, or the mark of its
// result, with what it left in the buffer when that is not empty. A word
// that is not terminated, or a write past the buffer, has a mark of its
// own.
std::string readWordText(Console& console, std::size_t size = kWordSize) {
  constexpr std::size_t kGuardSize = 16;
  std::string buffer(size + kGuardSize, '#');
  const ReadResult result = readWord(console, buffer.data(), size);
  if (buffer.compare(size, kGuardSize, std::string(kGuardSize, '#')) != 0) {
    return "(wrote past the buffer)";
  }
  const std::size_t length = buffer.find('\0');
  if (length >= size) {
    return "(not terminated)";
  }
  std::string word = buffer.substr(0, length);
  if (result == ReadResult::kOk) {
    return word;
  }
  return markFor(result) + (word.empty() ? "" : " but stored \"" + word + "\"");
}

// Input handed out in pieces of at most `size` characters, and ending in a
// read error after the first `failAt` (see FailingInput); with `failAt`
// npos, ending without one.
struct InPieces {
  std::size_t size;
  std::size_t failAt = std::string::npos;
};

// Output that takes the first `capacity` characters and then fails (see
// FailingOutput).
struct OutputLimit {
  std::size_t capacity;
};

// How the console takes its input: copied out of any stream buffer
// (StreamInput), or scanned where it lies in the buffer's get area
// (InPlaceInput).
enum class Reading { kCopied, kInPlace };
constexpr Reading kBothReadings[] = {Reading::kCopied, Reading::kInPlace};

std::string nameOf(Reading reading) {
  return reading == Reading::kCopied ? "copied" : "in place";
}

// A console over a fixed input, with its output kept. Unless told
// otherwise the input comes as an istringstream gives it, everything it has
// at once, so that a copied block really fills; read in place, it comes in
// pieces of a whole block, as a file buffer's reads bring it. It ends
// without a failure. The read helpers give what was read as text, so that
// a check is one comparison.
class TestConsole {
 public:
  explicit TestConsole(const std::string& input,
                       Reading reading = Reading::kCopied)
      : TestConsole(input, reading, InPieces{kInputBlockSize},
                    std::string::npos, false) {}
  TestConsole(const std::string& input, InPieces pieces,
              Reading reading = Reading::kCopied)
      : TestConsole(input, reading, pieces, std::string::npos, true) {}
  TestConsole(const std::string& input, OutputLimit limit)
      : TestConsole(input, Reading::kCopied, InPieces{kInputBlockSize},
                    limit.capacity, false) {}

  std::string readNumberText() { return things::readNumberText(console); }
  std::string readWordText(std::size_t size = kWordSize) {
    return things::readWordText(console, size);
  }

  // How many characters of the input the readers have consumed.
  std::uint64_t consumed() const { return console.inputConsumedForTesting(); }

  // What the readers have left of the input.
  std::string rest() const {
    const std::uint64_t consumed = console.inputConsumedForTesting();
    if (consumed > input_.size()) {
      return "(consumed " + std::to_string(consumed) + " of " +
             std::to_string(input_.size()) + ")";
    }
    return input_.substr(static_cast<std::size_t>(consumed));
  }

  // Flushes the console and gives everything the output took.
  std::string output() {
    console.flush();
    return sink_.written();
  }

 private:
  TestConsole(std::string input, Reading reading, InPieces pieces,
              std::size_t outputCapacity, bool inPieces)
      : input_(std::move(input)),
        sink_(outputCapacity),
        buffer_(makeBuffer(input_, reading, pieces, inPieces)),
        in_(buffer_.get()),
        copied_(reading == Reading::kCopied ? std::make_unique<StreamInput>(in_)
                                            : nullptr),
        source_(copied_ != nullptr
                    ? static_cast<InputSource*>(copied_.get())
                    : dynamic_cast<InputSource*>(buffer_.get())) {}

  static std::unique_ptr<std::streambuf> makeBuffer(const std::string& input,
                                                    Reading reading,
                                                    InPieces pieces,
                                                    bool inPieces) {
    if (reading == Reading::kInPlace) {
      return std::make_unique<InPlaceInput<FailingInput>>(input, pieces.failAt,
                                                          pieces.size);
    }
    if (inPieces) {
      return std::make_unique<FailingInput>(input, pieces.failAt, pieces.size);
    }
    return std::make_unique<std::stringbuf>(input);
  }

  std::string input_;
  FailingOutput sink_;
  std::ostream out_{&sink_};
  StreamOutput output_{out_};
  std::unique_ptr<std::streambuf> buffer_;
  std::istream in_;
  std::unique_ptr<StreamInput> copied_;
  InputSource* source_;

 public:
  Console console{*source_, output_};
};

struct NumberCase {
  std::string input;
  std::string number;  // as readNumberText() gives it
  std::string rest;    // what the read leaves in the input
};

// Reads one number from each case's input and checks what was read and
// what is left.
template <std::size_t N>
void expectNumberCases(const NumberCase (&cases)[N]) {
  for (const NumberCase& c : cases) {
    SCOPED_TRACE("input: \"" + c.input + "\"");
    TestConsole test(c.input);
    EXPECT_EQ(test.readNumberText(), c.number);
    EXPECT_EQ(test.console.inputEnded(), c.number == kEndMark);
    EXPECT_EQ(test.rest(), c.rest);
  }
}

TEST(ReadNumberTest, FollowsTheNumberRules) {
  const std::string twentyNines(20, '9');
  const std::string kMax = std::to_string(INT32_MAX);
  const std::string kMin = std::to_string(INT32_MIN);
  const NumberCase kCases[] = {
      {"42\n", "42", "\n"},
      {"+7\n", "7", "\n"},
      {"-0x10\n", "-16", "\n"},
      {"0x1f\n", "31", "\n"},
      {"0X1F\n", "31", "\n"},
      {"0xAbCdEf", std::to_string(0xabcdef), ""},
      {"010\n", "8", "\n"},
      {"0778", "63", "8"},
      {"09\n", "0", "9\n"},
      {"00x5\n", "0", "x5\n"},
      {"0x1g", "1", "g"},
      {"12abc\n", "12", "abc\n"},
      {"0", "0", ""},
      {"-0\n", "0", "\n"},
      {"7-3", "7", "-3"},
      {"1 2", "1", " 2"},
      // Every kind of white space before the number is consumed, none after.
      {" \t\n\v\f\r5 \t", "5", " \t"},
      // The ends of the 32-bit range, and one past them, in every base.
      {"2147483647", kMax, ""},
      {"2147483648", kMax, ""},
      // Followed by a separator, as most answers are.
      {"999999999 ", "999999999", " "},
      {"2147483647\n", kMax, "\n"},
      {"2147483648\n", kMax, "\n"},
      {"4294967296\n", kMax, "\n"},
      {"-2147483648", kMin, ""},
      {"-2147483649", kMin, ""},
      {"0x7fffffff", kMax, ""},
      {"0x80000000", kMax, ""},
      {"-0x80000000", kMin, ""},
      {"-0x80000001", kMin, ""},
      {"017777777777", kMax, ""},
      {"020000000000", kMax, ""},
      {"-020000000000", kMin, ""},
      // At most 15 characters are taken, sign and prefix included.
      {twentyNines + "\n", kMax, "99999\n"},
      {"+12345678901234567", kMax, "567"},
      {"-0x00000000000012", "0", "12"},
      {"-0xfffffffffffff", kMin, "f"},
      {"000000000000000000000001", "0", "000000001"},
      // No digit: the characters of the scan stay where they were.
      {"+\n", kNotANumberMark, "+\n"},
      {"-", kNotANumberMark, "-"},
      {"0x\n", kNotANumberMark, "0x\n"},
      {"-0x\n", kNotANumberMark, "-0x\n"},
      {"+0Xg", kNotANumberMark, "+0Xg"},
      {"  abc\n", kNotANumberMark, "abc\n"},
      {"- 5", kNotANumberMark, "- 5"},
      {"++1", kNotANumberMark, "++1"},
      {"\xe9", kNotANumberMark, "\xe9"},
      // Nothing but white space.
      {"", kEndMark, ""},
      {" \t\n\v\f\r", kEndMark, ""},
  };
  expectNumberCases(kCases);
}

TEST(ReadNumberTest, TakesEveryDigitOfItsBaseAndStopsJustOutside) {
  const NumberCase kCases[] = {
      // Every digit value of every base.
      {"1234567890", "1234567890", ""},
      {"01234567", std::to_string(01234567), ""},
      {"0x01234567", std::to_string(0x1234567), ""},
      {"0x89abcde", std::to_string(0x89abcde), ""},
      {"0X9ABCDEF", std::to_string(0x9abcdef), ""},
      // The characters on either side of each digit range end the scan.
      {"9/", "9", "/"},
      {"9:", "9", ":"},
      {"07/", "7", "/"},
      {"078", "7", "8"},
      {"079", "7", "9"},
      {"0xf/", "15", "/"},
      {"0x9:", "9", ":"},
      {"0xA@", "10", "@"},
      {"0xFG", "15", "G"},
      {"0xa`", "10", "`"},
      {"0xfg", "15", "g"},
      {"9@", "9", "@"},
      {"9a", "9", "a"},
      // A prefix followed by one of them is no number at all.
      {"0x/", kNotANumberMark, "0x/"},
      {"0x:", kNotANumberMark, "0x:"},
      {"0x@", kNotANumberMark, "0x@"},
      {"0xG", kNotANumberMark, "0xG"},
      {"0x`", kNotANumberMark, "0x`"},
      {"0xg", kNotANumberMark, "0xg"},
      {"/1", kNotANumberMark, "/1"},
      {":1", kNotANumberMark, ":1"},
  };
  expectNumberCases(kCases);
}

TEST(ReadNumberTest, FailedNumberReadCanBeRepeated) {
  TestConsole test("-0x\n");
  EXPECT_EQ(test.readNumberText(), kNotANumberMark);
  EXPECT_EQ(test.readNumberText(), kNotANumberMark);
  EXPECT_EQ(test.rest(), "-0x\n");
}

TEST(ReadersTest, NumbersAndWordsFollowEachOther) {
  TestConsole test("1 42 apple\n-0x\t7\npear");
  EXPECT_EQ(test.readNumberText(), "1");
  EXPECT_EQ(test.readNumberText(), "42");
  EXPECT_EQ(test.readWordText(), "apple");
  // A failed number leaves its text for the word read that follows.
  EXPECT_EQ(test.readNumberText(), kNotANumberMark);
  EXPECT_EQ(test.readWordText(), "-0x");
  EXPECT_EQ(test.readNumberText(), "7");
  EXPECT_EQ(test.readWordText(), "pear");
  EXPECT_FALSE(test.console.inputEnded());
  EXPECT_EQ(test.readNumberText(), kEndMark);
  EXPECT_TRUE(test.console.inputEnded());
}

struct WordCase {
  std::string input;
  std::string word;  // as readWordText() gives it
  std::string rest;
};

TEST(ReadWordTest, TakesOneWordOfAtMost19Characters) {
  const std::string longest(19, 'n');
  const WordCase kCases[] = {
      {"apple pear\n", "apple", " pear\n"},
      {"abcdefgh ijklmnop", "abcdefgh", " ijklmnop"},
      {" \t\n\v\f\rword\r\n", "word", "\r\n"},
      {"a\tb", "a", "\tb"},
      {"word", "word", ""},
      {"-0x12abc,;!", "-0x12abc,;!", ""},
      {"caf\xc3\xa9 \xff", "caf\xc3\xa9", " \xff"},
      {longest + "\n", longest, "\n"},
      {longest + "n next", kTooLongMark, " next"},
      {std::string(1000, 'w'), kTooLongMark, ""},
      {"", kEndMark, ""},
      {"  \n\r\n", kEndMark, ""},
  };
  for (const WordCase& c : kCases) {
    SCOPED_TRACE("input: \"" + c.input.substr(0, 40) + "\"");
    TestConsole test(c.input);
    EXPECT_EQ(test.readWordText(), c.word);
    EXPECT_EQ(test.console.inputEnded(), c.word == kEndMark);
    EXPECT_EQ(test.rest(), c.rest);
  }
}

TEST(ReadWordTest, LongWordWritesNothingPastTheBuffer) {
  // readWordText() watches the bytes after the buffer.
  TestConsole test(std::string(1 << 20, 'w') + "\nnext");
  EXPECT_EQ(test.readWordText(), kTooLongMark);
  EXPECT_EQ(test.rest(), "\nnext");
}

// What a reader should find next in a text, and where it ends.
struct Token {
  bool number;       // read with readNumber, not readWord
  std::string text;  // as readNumberText() or readWordText() gives it
  std::size_t end;   // its end in the text
};

// Reads `tokens` from `input` one after the other, checking each and what
// is left after it, until the first that is not as expected.
void expectTokens(const std::string& input, const std::vector<Token>& tokens,
                  std::size_t wordSize, Reading reading, bool vectorScans) {
  TestConsole test(input, reading);
  test.console.useVectorScansForTesting(vectorScans);
  for (const Token& token : tokens) {
    SCOPED_TRACE("token \"" + token.text + "\"");
    ASSERT_EQ(
        token.number ? test.readNumberText() : test.readWordText(wordSize),
        token.text);
    // What rest() would show, without copying the rest of a long input.
    ASSERT_EQ(test.consumed(), token.end);
  }
  EXPECT_EQ(test.readWordText(), kEndMark);
}

// `length` letters: a, b, c, ..., z, a, b, ...
std::string lettersOf(std::size_t length) {
  std::string letters;
  for (std::size_t i = 0; i < length; ++i) {
    letters += static_cast<char>('a' + i % 26);
  }
  return letters;
}

TEST(ReadWordTest, WordsAndRunsOfWhiteSpaceEndAtEveryOffset) {
  // After the first few characters, the scans test a chunk at a time. So
  // words and runs of white space of every length to past two chunks must
  // end at every place in a chunk, at each of the six white space
  // characters, and the character that ends one must be the only one of
  // its kind in its chunk, or a chunk test that missed it would go
  // unnoticed. First come words of 1 to kLongest letters, each followed by
  // the white space character and the next word; then runs of 1 to
  // kLongest of the white space character, each followed by a
  // one-character number or word and the next run. Those characters take
  // turns; they are the bytes nearest to white space, which a chunk test
  // that was a bit off would take for it.
  constexpr std::size_t kLongest = 2 * kScanChunkSize + 88;
  constexpr char kAfterRuns[] = "7x\x01\x08\x0e\x1f!\x7f\x80\x89\x8d\xa0\xff";
  for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'}) {
    SCOPED_TRACE("white space " + ::testing::PrintToString(space));
    std::string input;
    std::vector<Token> tokens;
    auto add = [&](bool number, const std::string& text) {
      input += text;
      tokens.push_back({number, text, input.size()});
    };
    for (std::size_t length = 1; length <= kLongest; ++length) {
      add(false, lettersOf(length));
      input += space;
    }
    for (std::size_t length = 1; length <= kLongest; ++length) {
      input += std::string(length, space);
      const std::size_t kind = length % (sizeof(kAfterRuns) - 1);
      add(kind == 0, std::string(1, kAfterRuns[kind]));
    }
    // Both forms of the scans where there are two, and both ways of
    // taking input.
    for (const bool vectorScans : {true, false}) {
      for (const Reading reading : kBothReadings) {
        SCOPED_TRACE(std::string(vectorScans ? "vector" : "portable") +
                     " scans, " + nameOf(reading));
        expectTokens(input, tokens, kLongest + 1, reading, vectorScans);
      }
    }
  }
}

TEST(ReadWordTest, TooLongInPiecesLeavesTheWordEmpty) {
  // Pieces that fit the buffer come before the one that does not; what
  // fitted of the word must not be left behind.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{19}, std::size_t{20}}) {
    for (const std::size_t length : {std::size_t{20}, std::size_t{21},
                                     std::size_t{39}, std::size_t{100}}) {
      SCOPED_TRACE(std::to_string(length) + " letters in pieces of " +
                   std::to_string(piece));
      const std::string input = lettersOf(length) + " next";
      for (const Reading reading : kBothReadings) {
        TestConsole test(input, InPieces{piece}, reading);
        EXPECT_EQ(test.readWordText(), kTooLongMark) << nameOf(reading);
        EXPECT_EQ(test.rest(), " next") << nameOf(reading);
      }
    }
  }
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
    TestConsole test(input);
    skipRestOfLine(test.console);
    EXPECT_FALSE(test.console.inputEnded());
    EXPECT_EQ(test.rest(), expectedRest);
  }
}

TEST(WriteNumberTest, WritesPlainDecimal) {
  const std::pair<std::int32_t, const char*> kCases[] = {
      {0, "0"},
      {7, "7"},
      {9, "9"},
      {10, "10"},
      {99, "99"},
      {100, "100"},
      {-5, "-5"},
      {1000000, "1000000"},
      {INT32_MAX, "2147483647"},
      {INT32_MIN, "-2147483648"},
  };
  for (const auto& [value, text] : kCases) {
    // First with no room yet, then with room left after other text.
    TestConsole test("");
    test.console.writeNumber(value);
    test.console.write(" = ");
    test.console.writeNumber(value);
    EXPECT_EQ(test.output(), std::string(text) + " = " + text);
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
  StreamConsole console(in, out);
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

// Input whose `text` starts `before` characters before the end of the
// first block, with white space filling everything in front of it.
std::string acrossBlocks(const std::string& text, std::size_t before) {
  return std::string(kInputBlockSize - before, ' ') + text;
}

TEST(BlockBoundaryTest, NumbersAndWordsReadAcrossTheBlockEdge) {
  const std::string fifteen = "-00000000000001";  // a full-length scan
  ASSERT_EQ(fifteen.size(), kMaxNumberLength);
  // Every split of each text between the first block and the next, with
  // the stream handing over everything at once, which fills the block, or
  // seven characters at a time, which puts the split at the end of a piece
  // instead.
  // Read in place, the whole block is a piece too.
  for (const auto& [reading, piece] :
       {std::pair{Reading::kCopied, std::string::npos},
        std::pair{Reading::kCopied, std::size_t{7}},
        std::pair{Reading::kInPlace, kInputBlockSize},
        std::pair{Reading::kInPlace, std::size_t{7}}}) {
    for (std::size_t before = 1; before <= fifteen.size(); ++before) {
      SCOPED_TRACE("piece " + std::to_string(piece) + ", split " +
                   std::to_string(before) + ", " + nameOf(reading));
      const std::string input = acrossBlocks(
          fifteen + "2 -0x7fffffffg " + "0xg word" + " \n+", before);
      TestConsole test(input, InPieces{piece, input.size()}, reading);
      EXPECT_EQ(test.readNumberText(), "-1");
      EXPECT_EQ(test.readNumberText(), "2");
      EXPECT_EQ(test.readNumberText(), std::to_string(INT32_MIN + 1));
      EXPECT_EQ(test.readWordText(), "g");
      EXPECT_EQ(test.readNumberText(), kNotANumberMark);
      EXPECT_EQ(test.readWordText(), "0xg");
      EXPECT_EQ(test.readWordText(), "word");
      skipRestOfLine(test.console);
      EXPECT_EQ(test.rest(), "+");
      // The scan of "+" runs into the read error that follows it.
      EXPECT_EQ(test.readNumberText(), kNotANumberMark);
      EXPECT_TRUE(test.console.inputFailed());
    }
  }
}

TEST(BlockBoundaryTest, NumbersStraddleTheEndOfEveryFullBlock) {
  // An istringstream hands over all it has, so each block is filled to its
  // very end, and the characters of a number that it cuts are carried over
  // to the front of the next block. Three blocks in a row end `before`
  // characters into a number.
  const std::pair<std::string, std::string> kNumbers[] = {
      {"-00000000000001", "-1"},
      {"+00000000000002", "2"},
      {"0x000000000003f", "63"},
  };
  for (std::size_t before = 1; before < kMaxNumberLength; ++before) {
    SCOPED_TRACE("split " + std::to_string(before));
    // A block that starts with `before` characters carried over ends
    // kInputBlockSize - before characters after the last one.
    const std::size_t stride = kInputBlockSize - before;
    std::string input;
    std::size_t blocks = 0;
    for (const auto& number : kNumbers) {
      ++blocks;
      input.append(blocks * stride - input.size(), ' ');
      input += number.first;
    }
    input += "\nend";
    for (const Reading reading : kBothReadings) {
      TestConsole test(input, reading);
      for (const auto& number : kNumbers) {
        EXPECT_EQ(test.readNumberText(), number.second) << nameOf(reading);
      }
      EXPECT_EQ(test.rest(), "\nend") << nameOf(reading);
    }
  }
}

TEST(BlockBoundaryTest, RunsLongerThanABlockAreReadToTheirEnd) {
  const std::size_t kLong = 3 * kInputBlockSize + 5;
  const std::string input = std::string(kLong, ' ') + "\t" +
                            std::string(kLong, 'w') + " 17 short " +
                            std::string(kLong, 'x') + "\nnext";
  for (const Reading reading : kBothReadings) {
    SCOPED_TRACE(nameOf(reading));
    TestConsole test(input, reading);
    EXPECT_EQ(test.readWordText(), kTooLongMark);
    EXPECT_EQ(test.rest().substr(0, 4), " 17 ");
    EXPECT_EQ(test.readNumberText(), "17");
    EXPECT_EQ(test.readWordText(), "short");
    skipRestOfLine(test.console);
    EXPECT_EQ(test.rest(), "next");
  }
}

TEST(NulByteTest, IsAnOrdinaryCharacterOfAWord) {
  using namespace std::string_literals;
  const std::string input = "ab\0cd 0123456789\0abcdefghi\n\0 7"s;
  TestConsole test(input);
  // The word is read here, not by readWordText(), which stops at a NUL.
  char word[kWordSize];
  EXPECT_EQ(readWord(test.console, word, sizeof(word)), ReadResult::kOk);
  EXPECT_EQ(std::string(word, 6), "ab\0cd\0"s);
  // It counts towards the 19 characters a word may have.
  EXPECT_EQ(test.readWordText(), kTooLongMark);
  EXPECT_EQ(test.readNumberText(), kNotANumberMark);
  EXPECT_EQ(test.rest(), "\0 7"s);
  skipRestOfLine(test.console);
  EXPECT_FALSE(test.console.inputEnded());
}

// How the readers see a read error: as the end of the input at that point,
// with the failure remembered.
TEST(ReadErrorTest, EndsTheInputWhereItHappens) {
  struct {
    std::string input;
    std::size_t failAt;
    std::string number;  // what a first readNumber gives
    std::string word;    // what a readWord after it gives
  } const kCases[] = {
      {"", 0, kEndMark, kEndMark},
      {"   ", 3, kEndMark, kEndMark},
      {"12 apple", 2, "12", kEndMark},
      {"12 apple", 1, "1", kEndMark},
      {"12 apple", 5, "12", "ap"},
      {"0x1f", 2, kNotANumberMark, "0x"},  // "0x" is left for the word
  };
  for (const auto& c : kCases) {
    for (const auto& [reading, piece] :
         {std::pair{Reading::kCopied, std::string::npos},
          std::pair{Reading::kCopied, std::size_t{1}},
          std::pair{Reading::kInPlace, std::string::npos},
          std::pair{Reading::kInPlace, std::size_t{1}}}) {
      SCOPED_TRACE(c.input.substr(0, c.failAt) + " | piece " +
                   std::to_string(piece) + ", " + nameOf(reading));
      TestConsole test(c.input, InPieces{piece, c.failAt}, reading);
      EXPECT_EQ(test.readNumberText(), c.number);
      EXPECT_EQ(test.readWordText(), c.word);
      EXPECT_EQ(test.readWordText(), kEndMark);
      EXPECT_TRUE(test.console.inputEnded());
      EXPECT_TRUE(test.console.inputFailed());
      EXPECT_EQ(test.rest(), c.input.substr(c.failAt));
    }
  }
}

TEST(ReadErrorTest, AStreamWithoutABufferHasFailed) {
  std::istream in(nullptr);
  std::ostringstream out;
  StreamConsole console(in, out);
  std::int32_t value = 0;
  EXPECT_EQ(readNumber(console, value), ReadResult::kEndOfInput);
  EXPECT_TRUE(console.inputFailed());
}

TEST(ReadErrorTest, AnInputThatEndsHasNotFailed) {
  TestConsole test("4");
  EXPECT_EQ(test.readNumberText(), "4");
  EXPECT_EQ(test.readNumberText(), kEndMark);
  EXPECT_FALSE(test.console.inputFailed());
}

TEST(ConsoleOutputTest, FailureDropsTheAnswersAlreadyTaken) {
  // The first read takes all six answers into the block at once. At every
  // length the output can fail at, the reads whose prompt was written read
  // their answers, and from the failure on every read finds the input
  // ended: the answers still in the block are dropped, not read.
  const std::string answers = "1 2 3 4 5 6\n";
  const std::string prompt = "n? ";
  constexpr std::size_t kAnswers = 6;
  std::string transcript;
  for (std::size_t i = 0; i < kAnswers; ++i) {
    transcript += prompt;
  }
  for (std::size_t capacity = 0; capacity <= transcript.size(); ++capacity) {
    SCOPED_TRACE("output fails after " + std::to_string(capacity));
    TestConsole test(answers, OutputLimit{capacity});
    std::string reads;
    std::string expected;
    for (std::size_t i = 0; i < kAnswers; ++i) {
      test.console.write(prompt.c_str());
      reads += test.readNumberText() + " ";
      expected += ((i + 1) * prompt.size() <= capacity ? std::to_string(i + 1)
                                                       : kEndMark) +
                  " ";
    }
    EXPECT_EQ(reads, expected);
    EXPECT_EQ(test.output(), transcript.substr(0, capacity));
    const bool failed = capacity < transcript.size();
    EXPECT_EQ(test.console.outputFailed(), failed);
    EXPECT_EQ(test.console.inputEnded(), failed);
    // Nothing was taken before the first prompt failed; after a later
    // failure all that was taken counts as consumed.
    const std::string rest = capacity < prompt.size() ? answers
                             : failed                 ? ""
                                                      : "\n";
    EXPECT_EQ(test.rest(), rest);
  }
}

TEST(ConsoleStreamsTest, StreamsThatWouldThrowReportThroughTheirState) {
  // Streams with every exception turned on before the console takes them:
  // the console must turn them off, so that an end, a read error and a
  // write failure each show in the stream state and nothing is thrown.
  const std::string input = "7 word rest\n8";
  std::stringbuf whole(input);
  FailingInput broken(input, 4);
  std::stringbuf kept;
  FailingOutput full(2);
  struct {
    const char* what;
    std::streambuf* source;
    std::streambuf* sink;
    std::string reads;  // of a number, a word, the line and a number
    bool inputFailed;
    bool outputFailed;
  } const kCases[] = {
      {"end of input", &whole, &kept, "7 word 8 " + kEndMark, false, false},
      {"read error", &broken, &kept, "7 wo " + kEndMark + " " + kEndMark, true,
       false},
      {"write failure", &whole, &full,
       kEndMark + " " + kEndMark + " " + kEndMark + " " + kEndMark, false,
       true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    whole.str(input);
    std::istream in(c.source);
    std::ostream out(c.sink);
    const auto every =
        std::ios_base::badbit | std::ios_base::failbit | std::ios_base::eofbit;
    in.exceptions(every);
    out.exceptions(every);
    StreamConsole console(in, out);
    std::string reads;
    EXPECT_NO_THROW({
      console.write("n? ");
      reads = readNumberText(console) + " ";
      reads += readWordText(console) + " ";
      skipRestOfLine(console);
      reads += readNumberText(console) + " ";
      reads += readNumberText(console);
      console.endLine();
    });
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(console.inputFailed(), c.inputFailed);
    EXPECT_EQ(console.outputFailed(), c.outputFailed);
    EXPECT_TRUE(console.inputEnded());
  }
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
  StreamConsole console(in, out);
  console.write("one ");
  console.writeNumber(-2);
  console.write(" three");
  EXPECT_EQ(counter.writes, 0);
  console.flush();
  EXPECT_EQ(counter.writes, 1);
  EXPECT_EQ(counter.syncs, 1);
  EXPECT_EQ(counter.str(), "one -2 three");

  // More than the console holds is handed over early, in whole buffers.
  const std::string big(2 * kOutputBufferSize + 1, 'b');
  console.write(big.c_str());
  EXPECT_EQ(counter.writes, 3);
  EXPECT_EQ(counter.syncs, 1);
  console.endLine();
  EXPECT_EQ(counter.writes, 4);
  EXPECT_EQ(counter.syncs, 2);
  EXPECT_EQ(counter.str(), "one -2 three" + big + "\n");
}

TEST(ConsoleOutputTest, WritesATextLongerThanTheBufferWholeAndOnce) {
  // Numbered, so that no stretch of it looks like another: a part lost,
  // repeated or moved shows.
  std::string numbered;
  while (numbered.size() < 3 * kOutputBufferSize + 5) {
    numbered += std::to_string(numbered.size()) + ",";
  }
  for (const std::size_t pending : {std::size_t{0}, std::size_t{1},
                                    kOutputBufferSize - 1, kOutputBufferSize}) {
    for (const std::size_t length :
         {kOutputBufferSize + 1, 2 * kOutputBufferSize, numbered.size()}) {
      SCOPED_TRACE(std::to_string(length) + " characters after " +
                   std::to_string(pending) + " pending");
      const std::string before(pending, '.');
      const std::string text = numbered.substr(0, length);
      TestConsole test("");
      test.console.write(before.c_str());
      test.console.write(text.c_str());
      EXPECT_EQ(test.output(), before + text);
    }
  }
}

}  // namespace
}  // namespace things

namespace things {
namespace {

// A put area of `size` characters with guard bytes after it, lent to the
// console through InPlaceOutput. Each hand-over (overflow) keeps what was
// written and empties the area, unless told to fail or to leave no room.
class TestPutArea : public std::streambuf {
 public:
  enum class Failure { kNone, kFails, kLeavesNoRoom };

  TestPutArea(std::size_t size, std::size_t handOversBeforeFailure,
              Failure failure)
      : storage_(size + kGuardSize, kGuard),
        size_(size),
        handOversLeft_(handOversBeforeFailure),
        failure_(failure) {}

  const std::string& written() const { return written_; }
  int handOvers() const { return handOvers_; }
  bool guardIntact() const {
    return storage_.compare(size_, kGuardSize,
                            std::string(kGuardSize, kGuard)) == 0;
  }
  bool areaEmpty() const { return pptr() == pbase(); }

 protected:
  int overflow(int c) override {
    ++handOvers_;
    if (handOversLeft_ == 0 && failure_ == Failure::kFails) {
      return traits_type::eof();
    }
    if (pbase() != nullptr) {
      written_.append(pbase(), pptr());
    }
    if (handOversLeft_ == 0 && failure_ == Failure::kLeavesNoRoom) {
      setp(storage_.data(), storage_.data());
      return traits_type::not_eof(c);
    }
    if (handOversLeft_ > 0) {
      --handOversLeft_;
    }
    setp(storage_.data(), storage_.data() + size_);
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      written_ += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
  }

 private:
  static constexpr std::size_t kGuardSize = 16;
  static constexpr char kGuard = '#';
  std::string storage_;
  std::size_t size_;
  std::size_t handOversLeft_;
  Failure failure_;
  std::string written_;
  int handOvers_ = 0;
};

constexpr std::size_t kNever = std::string::npos;

// A console writing into a TestPutArea, its input empty.
struct PutAreaConsole {
  PutAreaConsole(std::size_t size, std::size_t handOversBeforeFailure = kNever,
                 TestPutArea::Failure failure = TestPutArea::Failure::kNone)
      : output(size, handOversBeforeFailure, failure) {}
  std::istringstream in;
  StreamInput input{in};
  InPlaceOutput<TestPutArea> output;
  Console console{input, output};
};

TEST(InPlaceOutputTest, ShortTextsPastTheAreaArriveWholeAndInOrder) {
  // Texts shorter than the area, and numbers, each of which finds it with
  // too little room left now and then: none may be written past its end.
  for (const std::size_t size : {std::size_t{1}, std::size_t{7}}) {
    SCOPED_TRACE("area of " + std::to_string(size));
    PutAreaConsole test(size);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
      const std::string text(static_cast<std::size_t>(i % 6),
                             static_cast<char>('a' + i % 26));
      test.console.write(text.c_str());
      test.console.writeNumber(i * 37 - 500);
      test.console.writeHeld("fig");
      expected += text + std::to_string(i * 37 - 500) + "fig";
    }
    test.console.flush();
    EXPECT_EQ(test.output.written(), expected);
    EXPECT_TRUE(test.output.guardIntact()) << "written past the area";
    EXPECT_FALSE(test.console.outputFailed());
  }
}

TEST(InPlaceOutputTest, AHeldTextEndsAtItsTerminator) {
  // What the array holds after the terminator, as a name buffer may after
  // a longer word, is never written, with room for the whole array or not.
  const char held[20] = "fig\0leftovers";
  for (const std::size_t size : {std::size_t{2}, std::size_t{64}}) {
    SCOPED_TRACE("area of " + std::to_string(size));
    PutAreaConsole test(size);
    test.console.write("a ");
    test.console.writeHeld(held);
    test.console.write("!");
    test.console.writeHeld(held);
    test.console.flush();
    EXPECT_EQ(test.output.written(), "a fig!fig");
    EXPECT_TRUE(test.output.guardIntact());
  }
}

TEST(InPlaceOutputTest, ATextLongerThanTheAreaFillsItAgainAndAgain) {
  PutAreaConsole test(5);
  test.console.write("ab");
  test.console.write("0123456789abcdefghij");
  EXPECT_EQ(test.output.written(), "ab0123456789abcdefgh");
  test.console.flush();
  EXPECT_EQ(test.output.written(), "ab0123456789abcdefghij");
  EXPECT_TRUE(test.output.guardIntact());
}

TEST(InPlaceOutputTest, EachFlushIsOneHandOver) {
  PutAreaConsole test(64);
  test.console.write("one ");
  EXPECT_EQ(test.output.handOvers(), 1) << "the first room";
  test.console.writeNumber(-2);
  test.console.flush();
  EXPECT_EQ(test.output.handOvers(), 2);
  test.console.endLine();
  EXPECT_EQ(test.output.handOvers(), 3);
  EXPECT_EQ(test.output.written(), "one -2\n");
}

TEST(InPlaceOutputTest, AFailedHandOverStopsTheConsole) {
  // The first hand-over makes the area; the failure comes at the second
  // or third, at a flush or in the middle of a text.
  struct {
    const char* what;
    std::size_t handOversBeforeFailure;
    TestPutArea::Failure failure;
    std::string written;
  } const kCases[] = {
      {"fails at the flush", 1, TestPutArea::Failure::kFails, ""},
      {"leaves no room at the flush", 1, TestPutArea::Failure::kLeavesNoRoom,
       "1234"},
      {"fails in the text", 2, TestPutArea::Failure::kFails, "1234"},
      {"leaves no room in the text", 2, TestPutArea::Failure::kLeavesNoRoom,
       "1234abcdefgh"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    PutAreaConsole test(8, c.handOversBeforeFailure, c.failure);
    test.console.write("1234");
    test.console.flush();
    test.console.write("abcdefghijkl");
    test.console.flush();
    EXPECT_TRUE(test.console.outputFailed());
    EXPECT_EQ(test.output.written(), c.written);
    // Nothing is left in the area for the buffer to write when it goes.
    EXPECT_TRUE(test.output.areaEmpty());
    // The input counts as ended, and nothing more is handed over.
    const int handOvers = test.output.handOvers();
    std::int32_t value = 0;
    EXPECT_EQ(readNumber(test.console, value), ReadResult::kEndOfInput);
    test.console.write("more");
    test.console.endLine();
    EXPECT_EQ(test.output.handOvers(), handOvers);
    EXPECT_TRUE(test.output.guardIntact());
  }
}

// A console on a seekable input, read either way, and where it leaves it.
class SeekableConsole {
 public:
  SeekableConsole(const std::string& input, Reading reading)
      : whole_(input),
        inPlace_(input),
        in_(reading == Reading::kCopied
                ? &whole_
                : static_cast<std::streambuf*>(&inPlace_)),
        console(reading == Reading::kCopied
                    ? static_cast<InputSource&>(copied_)
                    : static_cast<InputSource&>(inPlace_),
                output_) {}

  // Where the console left its input when it was done with it.
  std::streampos left() {
    console.leaveUnconsumedInput();
    in_.clear();
    return in_.tellg();
  }

 private:
  std::stringbuf whole_;
  InPlaceInput<std::stringbuf> inPlace_;
  std::istream in_;
  StreamInput copied_{in_};
  std::ostringstream out_;
  StreamOutput output_{out_};

 public:
  Console console;
};

TEST(UnconsumedInputTest, IsLeftJustPastTheLastCharacterConsumed) {
  // Once the console is done with it, a seekable input is positioned just
  // past what its readers consumed, whichever way it was read.
  for (const Reading reading : kBothReadings) {
    SCOPED_TRACE(nameOf(reading));
    SeekableConsole test("1 42 pear\n2 fig 3 4 1 7 plum\n", reading);
    Console& console = test.console;
    std::int32_t value = 0;
    char word[kWordSize];
    ASSERT_EQ(readNumber(console, value), ReadResult::kOk);
    ASSERT_EQ(readNumber(console, value), ReadResult::kOk);
    ASSERT_EQ(readWord(console, word, sizeof(word)), ReadResult::kOk);
    ASSERT_EQ(readNumber(console, value), ReadResult::kOk);
    ASSERT_EQ(readNumber(console, value), ReadResult::kNotANumber);
    ASSERT_EQ(readWord(console, word, sizeof(word)), ReadResult::kOk);
    ASSERT_EQ(readNumber(console, value), ReadResult::kOk);
    EXPECT_EQ(console.inputConsumedForTesting(), 17U);
    EXPECT_EQ(test.left(), std::streampos(17));
  }
}

TEST(UnconsumedInputTest, WhatAScanTookAtTheEndIsLeftToo) {
  // The scan of "-" finds the end of the input; the "-" stays unconsumed.
  for (const Reading reading : kBothReadings) {
    SCOPED_TRACE(nameOf(reading));
    SeekableConsole test("1 -", reading);
    std::int32_t value = 0;
    ASSERT_EQ(readNumber(test.console, value), ReadResult::kOk);
    ASSERT_EQ(readNumber(test.console, value), ReadResult::kNotANumber);
    EXPECT_EQ(test.left(), std::streampos(2));
  }
}

}  // namespace
}  // namespace things
