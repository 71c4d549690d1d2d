#include "console_reading.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace things {

namespace {

// Decided here rather than with isspace(), so that the locale cannot add
// or remove separators.
constexpr bool isWhiteSpace(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      return true;
    default:
      return false;
  }
}

// Long runs are scanned eight characters at a time. Every white space
// character is at most ' ', so a group with no byte below '!' holds none;
// that test and the one for a group of spaces are the same whatever the
// byte order.
using Group = std::uint64_t;
constexpr Group kEveryByte = ~Group{0} / 0xff;  // 0x0101...01

Group loadGroup(const char* p) {
  Group group;
  std::memcpy(&group, p, sizeof(group));
  return group;
}

// True when some byte of `group` is below '!'. The subtraction borrows into
// a byte's top bit only through a byte below '!'; bytes of 0x80 and above
// are masked out by ~group.
constexpr bool hasByteBelowExclamationMark(Group group) {
  return ((group - kEveryByte * '!') & ~group & (kEveryByte * 0x80)) != 0;
}

// The first white space character in [first, last), or last.
const char* findWhiteSpace(const char* first, const char* last) {
  for (;;) {
    while (last - first >= static_cast<std::ptrdiff_t>(sizeof(Group)) &&
           !hasByteBelowExclamationMark(loadGroup(first))) {
      first += sizeof(Group);
    }
    // The group that stopped the fast scan, or the last few characters.
    const char* groupEnd =
        last - first >= static_cast<std::ptrdiff_t>(sizeof(Group))
            ? first + sizeof(Group)
            : last;
    for (; first != groupEnd; ++first) {
      if (isWhiteSpace(*first)) {
        return first;
      }
    }
    if (first == last) {
      return last;
    }
  }
}

// The first character in [first, last) that is not white space, or last.
const char* skipWhiteSpaceIn(const char* first, const char* last) {
  constexpr Group kSpaces = kEveryByte * ' ';
  for (;;) {
    while (last - first >= static_cast<std::ptrdiff_t>(sizeof(Group)) &&
           loadGroup(first) == kSpaces) {
      first += sizeof(Group);
    }
    const char* groupEnd =
        last - first >= static_cast<std::ptrdiff_t>(sizeof(Group))
            ? first + sizeof(Group)
            : last;
    for (; first != groupEnd; ++first) {
      if (!isWhiteSpace(*first)) {
        return first;
      }
    }
    if (first == last) {
      return last;
    }
  }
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

// Characters of the longest whole number written: "-2147483648".
constexpr std::size_t kNumberTextSize = 11;

// Every digit adds at most four bits, so a full-length number cannot
// overflow the magnitude before it is clamped.
static_assert(kMaxNumberLength * 4 < 64, "number magnitude may overflow");

// A number scan keeps its characters unconsumed until it is done, so they
// must all fit in the block together.
static_assert(kMaxNumberLength < Console::kInputBlockSize,
              "a number scan must fit in the input block");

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

// The input cursor of a console, for the readers: the unconsumed input is
// console.block_[next_, end_), refilled from the stream when a scan runs
// past its end.
class InputCursor {
 public:
  // Value returned by peek() when the input has no more characters.
  static constexpr int kEnd = -1;

  explicit InputCursor(Console& console) : console_(console) {}

  // Returns the character `offset` places ahead of the cursor as a value
  // from 0 to 255, or kEnd when the input ends before it. Nothing is
  // consumed.
  // REQUIRES: offset < kMaxNumberLength
  int peek(std::size_t offset) {
    assert(offset < static_cast<std::size_t>(kMaxNumberLength));
    while (console_.end_ - console_.next_ <= offset) {
      if (!console_.refill()) {
        return kEnd;
      }
    }
    return static_cast<unsigned char>(console_.block_[console_.next_ + offset]);
  }

  // Consumes `count` characters.
  // REQUIRES: peek(count - 1) != kEnd
  void advance(std::size_t count) {
    assert(count <= console_.end_ - console_.next_);
    console_.next_ += count;
  }

  // Consumes white space. Returns false, and notes the end of input, when
  // no other character follows.
  bool skipWhiteSpace() {
    for (;;) {
      const char* first = skipWhiteSpaceIn(begin(), end());
      consumeTo(first);
      if (first != end()) {
        return true;
      }
      if (!console_.refill()) {
        console_.inputEnded_ = true;
        return false;
      }
    }
  }

  // Consumes characters up to the next white space or the end of input,
  // and stores the first `size` - 1 of them, terminated, in `word`.
  // Returns false when there were more.
  bool takeWord(char* word, std::size_t size) {
    std::size_t length = 0;
    bool fits = true;
    for (;;) {
      const char* first = begin();
      const char* last = findWhiteSpace(first, end());
      const auto run = static_cast<std::size_t>(last - first);
      if (fits && length + run < size) {
        std::memcpy(word + length, first, run);
        length += run;
      } else {
        fits = false;
      }
      consumeTo(last);
      if (last != end() || !console_.refill()) {
        break;
      }
    }
    word[fits ? length : 0] = '\0';
    return fits;
  }

  // Consumes characters through the next newline, or to the end of input.
  void skipLine() {
    for (;;) {
      const char* first = begin();
      const void* newline = std::memchr(first, '\n', available());
      if (newline != nullptr) {
        consumeTo(static_cast<const char*>(newline) + 1);
        return;
      }
      consumeTo(end());
      if (!console_.refill()) {
        return;
      }
    }
  }

 private:
  const char* begin() const { return console_.block_ + console_.next_; }
  const char* end() const { return console_.block_ + console_.end_; }
  std::size_t available() const { return console_.end_ - console_.next_; }
  void consumeTo(const char* position) {
    console_.next_ = static_cast<std::size_t>(position - console_.block_);
  }

  Console& console_;
};

Console::Console(std::istream& in, std::ostream& out) : in_(in), out_(out) {
  in_.exceptions(std::ios_base::goodbit);
  out_.exceptions(std::ios_base::goodbit);
}

void Console::write(const char* text) { put(text, std::strlen(text)); }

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
  put(first, static_cast<std::size_t>(digits + sizeof(digits) - first));
}

void Console::endLine() {
  write("\n");
  flush();
}

void Console::flush() {
  handOver();
  if (outputFailed_) {
    return;
  }
  out_.flush();
  checkOutput();
}

void Console::put(const char* text, std::size_t size) {
  while (size > 0 && !outputFailed_) {
    if (pendingSize_ == kOutputBufferSize) {
      handOver();
      continue;
    }
    const std::size_t room = kOutputBufferSize - pendingSize_;
    const std::size_t count = size < room ? size : room;
    std::memcpy(pending_ + pendingSize_, text, count);
    pendingSize_ += count;
    text += count;
    size -= count;
  }
}

void Console::handOver() {
  if (outputFailed_ || pendingSize_ == 0) {
    return;
  }
  out_.write(pending_, static_cast<std::streamsize>(pendingSize_));
  pendingSize_ = 0;
  checkOutput();
}

void Console::checkOutput() {
  if (out_.fail()) {
    // The input counts as ended: what was taken of it is dropped and the
    // stream is never asked again.
    outputFailed_ = true;
    streamDone_ = true;
    next_ = end_;
  }
}

bool Console::refill() {
  assert(end_ - next_ < kInputBlockSize);
  if (streamDone_) {
    return false;
  }
  if (next_ == end_) {
    next_ = 0;
    end_ = 0;
  } else if (end_ == kInputBlockSize) {
    // Only a number scan refills before it has consumed everything, and it
    // keeps fewer than kMaxNumberLength characters.
    std::memmove(block_, block_ + next_, end_ - next_);
    end_ -= next_;
    next_ = 0;
  }
  const std::size_t count = receive(block_ + end_, kInputBlockSize - end_);
  end_ += count;
  taken_ += count;
  return count > 0;
}

std::size_t Console::receive(char* into, std::size_t room) {
  // The stream layer turns every failure of the stream buffer, exceptions
  // included, into the stream's state, so no call here throws. Whatever
  // the stream already has is taken without waiting for more.
  const auto size = static_cast<std::streamsize>(room);
  std::streamsize count = in_.readsome(into, size);
  if (count > 0) {
    return static_cast<std::size_t>(count);
  }
  // Nothing has arrived yet: wait for one character, the end or a failure.
  if (std::istream::traits_type::eq_int_type(
          in_.peek(), std::istream::traits_type::eof())) {
    streamDone_ = true;
    inputFailed_ = in_.bad() || !in_.eof();
    return 0;
  }
  count = in_.readsome(into, size);
  if (count > 0) {
    return static_cast<std::size_t>(count);
  }
  // Some stream buffers tell nothing in advance; the waiting character is
  // there all the same.
  if (in_.get(*into)) {
    return 1;
  }
  streamDone_ = true;
  inputFailed_ = true;
  return 0;
}

ReadResult readNumber(Console& console, std::int32_t& value) {
  console.flush();
  InputCursor cursor(console);
  if (!cursor.skipWhiteSpace()) {
    return ReadResult::kEndOfInput;
  }
  // The scan only peeks; the characters are consumed once a digit is known
  // to be among them.
  std::size_t length = 0;
  const int sign = cursor.peek(length);
  const bool negative = sign == '-';
  if (sign == '+' || sign == '-') {
    ++length;
  }
  int base = 10;
  int digitCount = 0;
  if (cursor.peek(length) == '0') {
    ++length;
    const int next = cursor.peek(length);
    if (next == 'x' || next == 'X') {
      base = 16;  // the "0" is part of the prefix, not a digit
      ++length;
    } else {
      base = 8;
      ++digitCount;
    }
  }
  std::uint64_t magnitude = 0;
  while (length < static_cast<std::size_t>(kMaxNumberLength)) {
    const int digit = digitValue(cursor.peek(length), base);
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
  cursor.advance(length);
  value = clampToInt32(magnitude, negative);
  return ReadResult::kOk;
}

ReadResult readWord(Console& console, char* word, std::size_t size) {
  assert(size >= 1);
  console.flush();
  word[0] = '\0';
  InputCursor cursor(console);
  if (!cursor.skipWhiteSpace()) {
    return ReadResult::kEndOfInput;
  }
  // A word too long for the buffer is still consumed to its end, but only
  // what fits is ever stored, so a word of any length needs no memory.
  return cursor.takeWord(word, size) ? ReadResult::kOk : ReadResult::kTooLong;
}

void skipRestOfLine(Console& console) { InputCursor(console).skipLine(); }

}  // namespace things
