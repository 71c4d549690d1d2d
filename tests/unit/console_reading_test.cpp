// SPDX-License-Identifier: MIT
#include "console_reading.h"

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "stream_channel.h"
#include "system_console.h"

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
  const ReadResult result = console.readNumber(value);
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
  const ReadResult result = console.readWord(buffer.data(), size);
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

// A channel that hands on everything to another, and counts the characters
// that it delivered and that the console gave back to leave in the input.
class CountingChannel final : public Channel {
 public:
  explicit CountingChannel(Channel& inner) : inner_(inner) {}
  std::size_t read(char* buffer, std::size_t size) override {
    const std::size_t count = inner_.read(buffer, size);
    delivered_ += count;
    return count;
  }
  bool readFailed() const override { return inner_.readFailed(); }
  bool write(const char* text, std::size_t size, bool flush) override {
    return inner_.write(text, size, flush);
  }
  void unread(std::size_t count) override {
    unread_ += count;
    inner_.unread(count);
  }

  // The characters delivered and not given back.
  std::uint64_t kept() const { return delivered_ - unread_; }

 private:
  Channel& inner_;
  std::uint64_t delivered_ = 0;
  std::uint64_t unread_ = 0;
};

// A console on streams over a fixed input, with its output kept. Unless
// told otherwise the input comes as an istringstream gives it, everything
// it has at once, so that each read fills the block, and ends without a
// failure. The read helpers give what was read as text, so that a check is
// one comparison.
class TestConsole {
 public:
  explicit TestConsole(const std::string& input)
      : TestConsole(input, std::make_unique<std::stringbuf>(input),
                    std::string::npos) {}
  TestConsole(const std::string& input, InPieces pieces)
      : TestConsole(
            input,
            std::make_unique<FailingInput>(input, pieces.failAt, pieces.size),
            std::string::npos) {}
  TestConsole(const std::string& input, OutputLimit limit)
      : TestConsole(input, std::make_unique<std::stringbuf>(input),
                    limit.capacity) {}

  std::string readNumberText() { return things::readNumberText(console); }
  std::string readWordText(std::size_t size = kWordSize) {
    return things::readWordText(console, size);
  }

  // What the readers have left of the input: what the console hands back
  // when it is done with the input, and what it never read. After a read
  // error or a failed output, nothing is handed back: what it took counts
  // as consumed, and rest() tells only what it never took; that the
  // readers used all they were given shows in the reads that then find the
  // end. The console reads nothing more afterwards.
  std::string rest() { return input_.substr(consumed()); }

  // How many characters of the input the readers consumed, as rest() counts
  // them. The console reads nothing more afterwards.
  std::size_t consumed() {
    console.leaveUnconsumedInput();
    const std::uint64_t consumed = counter_.kept();
    if (consumed > input_.size()) {
      ADD_FAILURE() << "consumed " << consumed << " of " << input_.size();
      return input_.size();
    }
    return static_cast<std::size_t>(consumed);
  }

  // Flushes the console and gives everything the output took.
  std::string output() {
    console.flush();
    return sink_.written();
  }

 private:
  TestConsole(std::string input, std::unique_ptr<std::streambuf> source,
              std::size_t outputCapacity)
      : input_(std::move(input)),
        source_(std::move(source)),
        sink_(outputCapacity) {}

  std::string input_;
  std::unique_ptr<std::streambuf> source_;
  FailingOutput sink_;
  std::istream in_{source_.get()};
  std::ostream out_{&sink_};
  StreamChannel channel_{in_, out_};
  CountingChannel counter_{channel_};

 public:
  Console console{counter_};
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

TEST(ReadNumberTest, ReadsNoFurtherThanTheNumberNeeds) {
  // Input that has arrived up to the end of a number, and would then fail:
  // a number of full length, or one followed by the character that ends
  // it, needs nothing more, so the failure is not met, as a terminal user
  // waiting for the next prompt would not be kept waiting. A number cut
  // short must look at what follows.
  struct {
    std::string input;
    std::string number;
    bool failed;  // the read met the failure after the input
  } const kCases[] = {
      {"-00000000000001", "-1", false},
      {"0x00000000000ff", "255", false},
      {"42\n", "42", false},
      {"0x\n", kNotANumberMark, false},
      {"42", "42", true},
      {"-0000000000001", "-1", true},
      {"0", "0", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("input: \"" + c.input + "\"");
    TestConsole test(c.input, InPieces{std::string::npos, c.input.size()});
    EXPECT_EQ(test.readNumberText(), c.number);
    EXPECT_EQ(test.console.inputFailed(), c.failed);
  }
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

// The two ways a console reaches its input: streams (StreamChannel), and
// the program's own channel on standard input, here a file.
enum class Path { kStreams, kSystem };
constexpr Path kBothPaths[] = {Path::kStreams, Path::kSystem};

std::string nameOf(Path path) {
  return path == Path::kStreams ? "streams" : "system";
}

// What `reads` gives on a console over `input`, reached by `path`. It must
// assert nothing (see onSystemChannel), but tell what it found in the text
// it returns.
template <typename Reads>
std::string readOn(Path path, const std::string& input, Reads reads) {
  if (path == Path::kStreams) {
    std::istringstream in(input);
    std::ostringstream out;
    StreamConsole streams(in, out);
    return reads(streams.console);
  }
  const SystemRun<std::string> run = onSystemChannel(input, reads);
  return run.redirected ? run.result : "(standard streams not redirected)";
}

// Where the console leaves a seekable input once it is done with it, after
// `reads`, on either path. `reads` must assert nothing.
template <typename Reads>
std::string leftAfter(Path path, const std::string& input, Reads reads) {
  if (path == Path::kStreams) {
    std::stringbuf whole(input);
    std::istream in(&whole);
    std::ostringstream out;
    StreamConsole streams(in, out);
    std::string found = reads(streams.console);
    streams.console.leaveUnconsumedInput();
    in.clear();
    return found + "| " + std::to_string(in.tellg());
  }
  return readOn(path, input, [&](Console& console) {
    std::string found = reads(console);
    console.leaveUnconsumedInput();
    return found + "| " + std::to_string(lseek(STDIN_FILENO, 0, SEEK_CUR));
  });
}

// Succeeds when the texts are the same; a failure shows the first line in
// which they differ, rather than the whole of two long texts.
::testing::AssertionResult sameLines(const std::string& actual,
                                     const std::string& expected) {
  if (actual == expected) {
    return ::testing::AssertionSuccess();
  }
  std::istringstream a(actual);
  std::istringstream e(expected);
  std::string aLine;
  std::string eLine;
  for (int line = 1;; ++line) {
    const bool aMore = static_cast<bool>(std::getline(a, aLine));
    const bool eMore = static_cast<bool>(std::getline(e, eLine));
    if (aMore != eMore || aLine != eLine) {
      // Quoted and escaped, since a line may hold any byte.
      return ::testing::AssertionFailure()
             << "line " << line << ": got "
             << (aMore ? ::testing::PrintToString(aLine) : "(nothing)")
             << ", expected "
             << (eMore ? ::testing::PrintToString(eLine) : "(nothing)");
    }
  }
}

// What a reader should find next in a text, and where it ends.
struct Token {
  bool number;       // read with readNumber, not readWord
  std::string text;  // as readNumberText() or readWordText() gives it
  std::size_t end;   // its end in the text
};

// Each token's text and end, a line each, as tokensRead() gives them when
// every token is read as it should be; with `ends` false, its text alone,
// as textsRead() gives it.
std::string expectedTokens(const std::vector<Token>& tokens, bool ends) {
  std::string lines;
  for (const Token& token : tokens) {
    lines += token.text +
             (ends ? " @" + std::to_string(token.end) : std::string()) + "\n";
  }
  return lines + kEndMark;
}

// Reads `tokens` one after the other, each with a console of its own on
// one channel over `input`, reached by `path`, which leaves the input once
// it has read its token, for the next to go on from there. Gives what each
// read found and where it left the input, a line each, up to the first that
// is not as expected; then what a word read after the last finds.
std::string tokensRead(Path path, const std::string& input,
                       const std::vector<Token>& tokens, std::size_t wordSize) {
  const auto readAll = [&](Channel& channel, auto position) {
    std::string lines;
    for (const Token& token : tokens) {
      auto console = std::make_unique<Console>(channel);
      const std::string text = token.number ? readNumberText(*console)
                                            : readWordText(*console, wordSize);
      console->leaveUnconsumedInput();
      const long long end = position();
      lines += text + " @" + std::to_string(end) + "\n";
      if (text != token.text || end != static_cast<long long>(token.end)) {
        return lines;
      }
    }
    Console last(channel);
    return lines + readWordText(last);
  };
  if (path == Path::kStreams) {
    std::istringstream in(input);
    std::ostringstream out;
    StreamChannel channel(in, out);
    return readAll(channel, [&] {
      in.clear();
      return static_cast<long long>(in.tellg());
    });
  }
  return readOn(path, input, [&](Console&) {
    SystemChannel channel;
    return readAll(channel, [] {
      return static_cast<long long>(lseek(STDIN_FILENO, 0, SEEK_CUR));
    });
  });
}

// The texts of `tokens` read one after the other by one console, a line
// each, up to the first that is not as expected; then what a word read
// after the last finds.
std::string textsRead(Console& console, const std::vector<Token>& tokens,
                      std::size_t wordSize) {
  std::string lines;
  for (const Token& token : tokens) {
    const std::string text = token.number ? readNumberText(console)
                                          : readWordText(console, wordSize);
    lines += text + "\n";
    if (text != token.text) {
      return lines;
    }
  }
  return lines + readWordText(console);
}

// Where one console, reading the first `count` of `tokens` one after the
// other, leaves the input reached by `path`; with the first text that was
// not as expected before it.
std::string leftAfterTokens(Path path, const std::string& input,
                            const std::vector<Token>& tokens, std::size_t count,
                            std::size_t wordSize) {
  return leftAfter(path, input, [&](Console& console) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string text = tokens[i].number
                                   ? readNumberText(console)
                                   : readWordText(console, wordSize);
      if (text != tokens[i].text) {
        return text + " ";
      }
    }
    return std::string();
  });
}

// `length` letters: a, b, c, ..., z, a, b, ...
std::string lettersOf(std::size_t length) {
  std::string letters;
  for (std::size_t i = 0; i < length; ++i) {
    letters += static_cast<char>('a' + i % 26);
  }
  return letters;
}

// Appends to `input` words that start with each pair of neighbouring
// byte values, 0x01 0x02 to 0xFE 0xFF, each after a run of `space` that a
// chunk test passes over, and whose end moves on through the chunk from
// one to the next; and adds them to `tokens`. A chunk test must not let a
// borrow or a carry from one byte into the next change what it finds.
// (0x00 has no pair here, since a word's text ends at it.) When the second
// byte is white space, the word is the first byte alone.
void appendWordsOfNeighbouringBytes(char space, std::string& input,
                                    std::vector<Token>& tokens) {
  for (int value = 1; value < 255; ++value) {
    const char first = static_cast<char>(value);
    const char second = static_cast<char>(value + 1);
    if (isWhiteSpace(first)) {
      continue;
    }
    input += std::string(256 + static_cast<std::size_t>(value), space);
    const bool alone = isWhiteSpace(second);
    const std::string word =
        alone ? std::string(1, first) : std::string{first, second};
    input += word;
    tokens.push_back({false, word, input.size()});
    if (alone) {
      input += second;
    }
  }
}

TEST(ReadWordTest, WordsAndRunsOfWhiteSpaceEndAtEveryOffset) {
  // After the first few characters, the scans may test many characters at
  // a time. So words and runs of white space of every length to past two
  // such chunks (256 characters on x86-64) must end at every place in a
  // chunk, at each of the six white space characters, and the character
  // that ends one must be the only one of its kind in its chunk, or a chunk
  // test that missed it would go unnoticed. First come words of 1 to
  // kLongest letters, each followed by the white space character and the
  // next word; then runs of 1 to kLongest of the white space character,
  // each followed by a one-character number or word and the next run.
  // Those characters take turns; they are the bytes nearest to white
  // space, which a chunk test that was a bit off would take for it. Last
  // come words that start with each pair of neighbouring byte values.
  constexpr std::size_t kLongest = 2 * 256 + 88;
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
    appendWordsOfNeighbouringBytes(space, input, tokens);
    // One console reads them all, across the block edges and wherever
    // they lie in its buffer; a console each tells where each one ends.
    // And where one console leaves the input after the tokens about each
    // block edge, the one it cuts or meets among them.
    for (const Path path : kBothPaths) {
      EXPECT_TRUE(sameLines(readOn(path, input,
                                   [&](Console& console) {
                                     return textsRead(console, tokens,
                                                      kLongest + 1);
                                   }),
                            expectedTokens(tokens, false)))
          << nameOf(path);
      EXPECT_TRUE(sameLines(tokensRead(path, input, tokens, kLongest + 1),
                            expectedTokens(tokens, true)))
          << nameOf(path);
      for (std::size_t edge = kInputBlockSize; edge < input.size();
           edge += kInputBlockSize) {
        std::size_t first = 0;
        while (tokens[first].end < edge) {
          ++first;
        }
        for (std::size_t count = first > 0 ? first : 1;
             count <= first + 2 && count <= tokens.size(); ++count) {
          SCOPED_TRACE("the tokens up to the edge at " + std::to_string(edge));
          EXPECT_EQ(leftAfterTokens(path, input, tokens, count, kLongest + 1),
                    "| " + std::to_string(tokens[count - 1].end))
              << nameOf(path);
        }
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
      TestConsole test(lettersOf(length) + " next", InPieces{piece});
      EXPECT_EQ(test.readWordText(), kTooLongMark);
      EXPECT_EQ(test.rest(), " next");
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
    test.console.skipRestOfLine();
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
  StreamConsole streams(in, out);
  Console& console = streams.console;
  std::int32_t value = 0;
  char word[20];

  console.write("number: ");
  EXPECT_EQ(console.readNumber(value), ReadResult::kOk);
  EXPECT_EQ(recorder.flushed, "number: ");
  console.write("word: ");
  EXPECT_EQ(console.readWord(word, sizeof(word)), ReadResult::kOk);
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
  const auto reads = [](Console& console) {
    std::string found;
    for (const bool number : {true, true, true, false, true, false, false}) {
      found += (number ? readNumberText(console) : readWordText(console)) + " ";
    }
    console.skipRestOfLine();
    return found;
  };
  // Every split of each text between the first block and the next, read
  // whole blocks at a time from streams and from a file, and seven
  // characters at a time, which puts the split at the end of a piece
  // instead.
  for (std::size_t before = 1; before <= fifteen.size(); ++before) {
    SCOPED_TRACE("split " + std::to_string(before));
    const std::string input =
        acrossBlocks(fifteen + "2 -0x7fffffffg " + "0xg word" + " \n+", before);
    const std::string expected = "-1 2 " + std::to_string(INT32_MIN + 1) +
                                 " g " + kNotANumberMark + " 0xg word | " +
                                 std::to_string(input.size() - 1);
    for (const Path path : kBothPaths) {
      EXPECT_EQ(leftAfter(path, input, reads), expected) << nameOf(path);
    }
    TestConsole test(input, InPieces{7});
    const std::string found = reads(test.console);
    EXPECT_EQ(found + "| " + std::to_string(test.consumed()), expected)
        << "in pieces";
    // And with a read error after the last "+", which its scan runs into.
    TestConsole failing(input, InPieces{7, input.size()});
    EXPECT_EQ(reads(failing.console), found);
    EXPECT_EQ(failing.readNumberText(), kNotANumberMark);
    EXPECT_TRUE(failing.console.inputFailed());
  }
}

TEST(BlockBoundaryTest, NumbersStraddleTheEndOfEveryFullBlock) {
  // Each read brings a full block, and the characters of a number that its
  // end cuts move to just before the block of the next read. Three blocks in
  // a row
  // end `before` characters into a number.
  const std::pair<std::string, std::string> kNumbers[] = {
      {"-00000000000001", "-1"},
      {"+00000000000002", "2"},
      {"0x000000000003f", "63"},
  };
  const auto reads = [&](Console& console) {
    std::string found;
    for (std::size_t i = 0; i < std::size(kNumbers); ++i) {
      found += readNumberText(console) + " ";
    }
    return found;
  };
  for (std::size_t before = 1; before < kMaxNumberLength; ++before) {
    SCOPED_TRACE("split " + std::to_string(before));
    std::string input;
    std::string expected;
    std::size_t blocks = 0;
    for (const auto& number : kNumbers) {
      ++blocks;
      input.append(blocks * kInputBlockSize - before - input.size(), ' ');
      input += number.first;
      expected += number.second + " ";
    }
    expected += "| " + std::to_string(input.size());
    input += "\nend";
    for (const Path path : kBothPaths) {
      EXPECT_EQ(leftAfter(path, input, reads), expected) << nameOf(path);
    }
  }
}

TEST(BlockBoundaryTest, RunsLongerThanABlockAreReadToTheirEnd) {
  const std::size_t kLong = 3 * kInputBlockSize + 5;
  const std::string input = std::string(kLong, ' ') + "\t" +
                            std::string(kLong, 'w') + " 17 short " +
                            std::string(kLong, 'x') + "\nnext";
  // The first word alone, and then the rest too.
  const auto firstWord = [](Console& console) {
    return readWordText(console) + " ";
  };
  const auto reads = [&](Console& console) {
    std::string found = firstWord(console);
    found += readNumberText(console) + " ";
    found += readWordText(console) + " ";
    console.skipRestOfLine();
    return found;
  };
  for (const Path path : kBothPaths) {
    EXPECT_EQ(leftAfter(path, input, firstWord),
              kTooLongMark + " | " + std::to_string(2 * kLong + 1))
        << nameOf(path);
    EXPECT_EQ(leftAfter(path, input, reads),
              kTooLongMark + " 17 short | " + std::to_string(input.size() - 4))
        << nameOf(path);
  }
}

TEST(NulByteTest, IsAnOrdinaryCharacterOfAWord) {
  using namespace std::string_literals;
  const std::string input = "ab\0cd 0123456789\0abcdefghi\n\0 7"s;
  TestConsole test(input);
  // The word is read here, not by readWordText(), which stops at a NUL.
  char word[kWordSize];
  EXPECT_EQ(test.console.readWord(word, sizeof(word)), ReadResult::kOk);
  EXPECT_EQ(std::string(word, 6), "ab\0cd\0"s);
  // It counts towards the 19 characters a word may have.
  EXPECT_EQ(test.readWordText(), kTooLongMark);
  EXPECT_EQ(test.readNumberText(), kNotANumberMark);
  EXPECT_EQ(test.rest(), "\0 7"s);
  // Nor does a NUL end a line.
  TestConsole line("\0 7\nnext"s);
  line.console.skipRestOfLine();
  EXPECT_EQ(line.rest(), "next");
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
    for (const std::size_t piece : {std::string::npos, std::size_t{1}}) {
      SCOPED_TRACE(c.input.substr(0, c.failAt) + " | piece " +
                   std::to_string(piece));
      TestConsole test(c.input, InPieces{piece, c.failAt});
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
  StreamConsole streams(in, out);
  std::int32_t value = 0;
  EXPECT_EQ(streams.console.readNumber(value), ReadResult::kEndOfInput);
  EXPECT_TRUE(streams.console.inputFailed());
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
  // Streams with every exception turned on before the channel takes them:
  // the channel must turn them off, so that an end, a read error and a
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
    StreamConsole streams(in, out);
    Console& console = streams.console;
    std::string reads;
    EXPECT_NO_THROW({
      console.write("n? ");
      reads = readNumberText(console) + " ";
      reads += readWordText(console) + " ";
      console.skipRestOfLine();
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

// A channel with no input, which keeps what it is given and counts the
// writes and flushes. Its output fails from the write numbered `failingWrite`
// on (1 for the first), when there is one.
class RecordingChannel final : public Channel {
 public:
  explicit RecordingChannel(int failingWrite = 0)
      : failingWrite_(failingWrite) {}

  std::size_t read(char* /*buffer*/, std::size_t /*size*/) override {
    return 0;
  }
  bool readFailed() const override { return false; }
  bool write(const char* text, std::size_t size, bool flush) override {
    ++writes;
    if (writes == failingWrite_) {
      failed = true;
    }
    if (!failed) {
      written.append(text, size);
      flushes += flush ? 1 : 0;
    }
    return !failed;
  }
  void unread(std::size_t /*count*/) override {}

  std::string written;
  int writes = 0;
  int flushes = 0;
  bool failed = false;

 private:
  int failingWrite_;
};

TEST(ConsoleOutputTest, HandsOverOutputOnceForEachFlush) {
  RecordingChannel channel;
  Console console(channel);
  console.write("one ");
  console.writeNumber(-2);
  console.write(" three");
  EXPECT_EQ(channel.writes, 0);
  console.flush();
  EXPECT_EQ(channel.writes, 1);
  EXPECT_EQ(channel.flushes, 1);
  EXPECT_EQ(channel.written, "one -2 three");
  console.flush();
  EXPECT_EQ(channel.writes, 1) << "nothing was pending";

  // More than the console holds is handed over early, in whole buffers.
  const std::string big(2 * kOutputBufferSize + 1, 'b');
  console.write(big.c_str());
  EXPECT_EQ(channel.writes, 3);
  EXPECT_EQ(channel.flushes, 1);
  console.endLine();
  EXPECT_EQ(channel.writes, 4);
  EXPECT_EQ(channel.flushes, 2);
  EXPECT_EQ(channel.written, "one -2 three" + big + "\n");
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

TEST(ConsoleOutputTest, TextsThatMeetTheEndOfTheBufferArriveWhole) {
  // Numbers and names, each written where it finds every amount of room
  // from none to more than it needs: none may lose a character, or write
  // past the buffer, which the sanitized build would report. What a name
  // buffer holds after its terminator is never written.
  const char name[20] = "fig\0leftovers";
  const char longest[20] = "nnnnnnnnnnnnnnnnnnn";
  for (std::size_t room = 0; room <= 24; ++room) {
    SCOPED_TRACE(std::to_string(room) + " characters of room");
    const std::string before(kOutputBufferSize - room, '.');
    for (int what = 0; what < 4; ++what) {
      TestConsole test("");
      test.console.write(before.c_str());
      std::string expected = before;
      switch (what) {
        case 0:
          test.console.writeNumber(INT32_MIN);
          expected += "-2147483648";
          break;
        case 1:
          test.console.writeNumber(42);
          expected += "42";
          break;
        case 2:
          test.console.writeHeld(name);
          expected += "fig";
          break;
        default:
          test.console.writeHeld(longest);
          expected += longest;
          break;
      }
      test.console.write("!");
      EXPECT_EQ(test.output(), expected + "!") << "case " << what;
    }
  }
}

TEST(ConsoleOutputTest, AFailedWriteStopsTheConsole) {
  // The failure comes at a flush or in the middle of a long text.
  const std::string longText(kOutputBufferSize + 10, 'x');
  for (const int failingWrite : {1, 2, 3}) {
    SCOPED_TRACE("write " + std::to_string(failingWrite) + " fails");
    RecordingChannel channel(failingWrite);
    Console console(channel);
    console.write("1234");
    console.flush();
    console.write(longText.c_str());
    console.flush();
    EXPECT_TRUE(console.outputFailed());
    EXPECT_EQ(channel.writes, failingWrite);
    // The input counts as ended, and nothing more is handed over.
    std::int32_t value = 0;
    EXPECT_EQ(console.readNumber(value), ReadResult::kEndOfInput);
    EXPECT_TRUE(console.inputEnded());
    console.write("more");
    console.writeNumber(-5);
    console.write(longText.c_str());
    console.endLine();
    EXPECT_EQ(channel.writes, failingWrite);
  }
}

TEST(UnconsumedInputTest, IsLeftJustPastTheLastCharacterConsumed) {
  // Once the console is done with it, a seekable input is positioned just
  // past what its readers consumed.
  const auto reads = [](Console& console) {
    std::string found;
    for (const bool number : {true, true, false, true, true, false, true}) {
      found += (number ? readNumberText(console) : readWordText(console)) + " ";
    }
    return found;
  };
  for (const Path path : kBothPaths) {
    EXPECT_EQ(leftAfter(path, "1 42 pear\n2 fig 3 4 1 7 plum\n", reads),
              "1 42 pear 2 " + kNotANumberMark + " fig 3 | 17")
        << nameOf(path);
  }
}

TEST(UnconsumedInputTest, WhatAScanTookAtTheEndIsLeftToo) {
  // The scan of "-" finds the end of the input; the "-" stays unconsumed.
  const auto reads = [](Console& console) {
    std::string found = readNumberText(console) + " ";
    return found + readNumberText(console) + " ";
  };
  for (const Path path : kBothPaths) {
    EXPECT_EQ(leftAfter(path, "1 -", reads), "1 " + kNotANumberMark + " | 2")
        << nameOf(path);
  }
}

}  // namespace
}  // namespace things
