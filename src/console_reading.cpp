#include "console_reading.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

// Decided here rather than with isspace(), so that the locale cannot add
// or remove separators.
bool isWhiteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// The value of `c` as a digit of `base` (8, 10 or 16), or -1 if it is none.
int digitValue(int c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

// Consumes white space. Returns false, and notes the end of input, when no
// other character follows.
bool skipWhiteSpace(Console& console) {
  while (isWhiteSpace(console.peek())) {
    console.advance();
  }
  if (console.peek() == Console::kEnd) {
    console.noteInputEnded();
    return false;
  }
  return true;
}

// Characters of the longest whole number written: "-2147483648".
constexpr std::size_t kNumberTextSize = 11;

// Every digit adds at most four bits, so a full-length number cannot
// overflow the magnitude before it is clamped.
static_assert(kMaxNumberLength * 4 < 64, "number magnitude may overflow");

std::int32_t clampToInt32(std::uint64_t magnitude, bool negative) {
  constexpr std::uint64_t kMaxPositive = INT32_MAX;
  constexpr std::uint64_t kMaxNegative = kMaxPositive + 1;
  if (negative) {
    return magnitude > kMaxNegative
               ? INT32_MIN
               : static_cast<std::int32_t>(
                     -static_cast<std::int64_t>(magnitude));
  }
  return magnitude > kMaxPositive ? INT32_MAX
                                  : static_cast<std::int32_t>(magnitude);
}

}  // namespace

Console::Console(std::istream& in, std::ostream& out)
    : in_(in.rdbuf()), out_(out), streamEnded_(in_ == nullptr) {}

void Console::write(const char* text) {
  put(text, static_cast<std::streamsize>(std::strlen(text)));
}

void Console::writeNumber(std::int32_t value) {
  // Digits are produced from the last one backwards, on the magnitude as an
  // unsigned number so that INT32_MIN needs no special case.
  char digits[kNumberTextSize];
  char* first = digits + sizeof(digits);
  std::uint32_t magnitude = value < 0 ? 0U - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    *--first = '-';
  }
  put(first, digits + sizeof(digits) - first);
}

void Console::endLine() {
  write("\n");
  flush();
}

void Console::flush() {
  if (outputFailed_) {
    return;
  }
  out_.flush();
  checkOutput();
}

void Console::put(const char* text, std::streamsize size) {
  if (outputFailed_) {
    return;
  }
  out_.write(text, size);
  checkOutput();
}

void Console::checkOutput() {
  if (out_.fail()) {
    // The input counts as ended: the lookahead is dropped and the stream
    // is never asked again.
    outputFailed_ = true;
    streamEnded_ = true;
    aheadCount_ = 0;
  }
}

int Console::peek(int offset) {
  assert(offset >= 0 && offset < kMaxNumberLength);
  while (aheadCount_ <= offset && !streamEnded_) {
    const int c = in_->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      streamEnded_ = true;
    } else {
      ahead_[(aheadStart_ + aheadCount_) % kMaxNumberLength] =
          static_cast<char>(c);
      ++aheadCount_;
    }
  }
  if (offset >= aheadCount_) {
    return kEnd;
  }
  return static_cast<unsigned char>(
      ahead_[(aheadStart_ + offset) % kMaxNumberLength]);
}

void Console::advance(int count) {
  assert(count >= 0 && count <= aheadCount_);
  aheadStart_ = (aheadStart_ + count) % kMaxNumberLength;
  aheadCount_ -= count;
}

ReadResult readNumber(Console& console, std::int32_t& value) {
  console.flush();
  if (!skipWhiteSpace(console)) {
    return ReadResult::kEndOfInput;
  }
  // The scan only peeks; the characters are consumed once a digit is known
  // to be among them.
  int length = 0;
  const int sign = console.peek(length);
  const bool negative = sign == '-';
  if (sign == '+' || sign == '-') {
    ++length;
  }
  int base = 10;
  int digitCount = 0;
  if (console.peek(length) == '0') {
    ++length;
    const int next = console.peek(length);
    if (next == 'x' || next == 'X') {
      base = 16;  // the "0" is part of the prefix, not a digit
      ++length;
    } else {
      base = 8;
      ++digitCount;
    }
  }
  std::uint64_t magnitude = 0;
  while (length < kMaxNumberLength) {
    const int digit = digitValue(console.peek(length), base);
    if (digit < 0) {
      break;
    }
    magnitude = magnitude * static_cast<std::uint64_t>(base) +
                static_cast<std::uint64_t>(digit);
    ++digitCount;
    ++length;
  }
  if (digitCount == 0) {
    return ReadResult::kNotANumber;
  }
  console.advance(length);
  value = clampToInt32(magnitude, negative);
  return ReadResult::kOk;
}

ReadResult readWord(Console& console, char* word, std::size_t size) {
  assert(size >= 1);
  console.flush();
  word[0] = '\0';
  if (!skipWhiteSpace(console)) {
    return ReadResult::kEndOfInput;
  }
  // A word too long for the buffer is still consumed to its end, but only
  // what fits is ever stored, so a word of any length needs no memory.
  std::size_t length = 0;
  bool tooLong = false;
  for (int c = console.peek(); c != Console::kEnd && !isWhiteSpace(c);
       c = console.peek()) {
    if (length + 1 < size) {
      word[length++] = static_cast<char>(c);
    } else {
      tooLong = true;
    }
    console.advance();
  }
  word[tooLong ? 0 : length] = '\0';
  return tooLong ? ReadResult::kTooLong : ReadResult::kOk;
}

void skipRestOfLine(Console& console) {
  for (int c = console.peek(); c != Console::kEnd; c = console.peek()) {
    console.advance();
    if (c == '\n') {
      break;
    }
  }
}
