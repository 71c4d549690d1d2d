// SPDX-License-Identifier: MIT
#include "console_reading.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace things {

namespace {

// White space is decided here rather than by isspace(), so that the locale
// cannot add or remove separators: the space, and the tab, newline,
// vertical tab, form feed and carriage return, which are consecutive.
//
// 0 for a white space character, more for any other: the lesser of how far
// it lies beyond the tab to carriage return and how it differs from ' '.
// There is no branch, so that the chunk test below, which folds it
// together for a whole chunk, compiles to a few vector instructions.
constexpr unsigned char distanceFromWhiteSpace(char c) {
  const auto byte = static_cast<unsigned char>(c);
  const auto fromTab = static_cast<unsigned char>(byte - '\t');
  constexpr unsigned char kLastControl = '\r' - '\t';
  const auto beyondControl = static_cast<unsigned char>(
      fromTab > kLastControl ? fromTab - kLastControl : 0);
  const auto fromSpace = static_cast<unsigned char>(byte ^ ' ');
  return beyondControl < fromSpace ? beyondControl : fromSpace;
}
static_assert('\n' - '\t' == 1 && '\v' - '\t' == 2 && '\f' - '\t' == 3 &&
                  '\r' - '\t' == 4,
              "the white space control characters must be consecutive");

constexpr bool isWhiteSpace(char c) { return distanceFromWhiteSpace(c) == 0; }

// Long runs are passed over a chunk at a time, with one test for the whole
// chunk, which has no branch inside.
constexpr std::ptrdiff_t kChunkSize = 256;
// Most words and runs of white space are short, and a chunk test pays only
// after the first few characters.
constexpr std::ptrdiff_t kShortRun = 8;

// False when the chunk at `first` surely holds no white space: when every
// byte is above ' ', as no white space character is.
bool chunkMayHoldWhiteSpace(const char* first) {
  unsigned char least = 0xff;
  for (std::ptrdiff_t i = 0; i < kChunkSize; ++i) {
    const auto byte = static_cast<unsigned char>(first[i]);
    least = byte < least ? byte : least;
  }
  return least <= ' ';
}

// True when every character of the chunk at `first` is white space.
bool chunkIsWhiteSpace(const char* first) {
  unsigned char distances = 0;
  for (std::ptrdiff_t i = 0; i < kChunkSize; ++i) {
    distances |= distanceFromWhiteSpace(first[i]);
  }
  return distances == 0;
}

// The first character in [first, last) for which `stops` is true, or last.
// Chunks for which `passes` is true hold no such character and are passed
// over whole.
template <typename ChunkTest, typename CharacterTest>
const char* scan(const char* first, const char* last, ChunkTest passes,
                 CharacterTest stops) {
  const char* shortEnd = last - first > kShortRun ? first + kShortRun : last;
  for (; first != shortEnd; ++first) {
    if (stops(*first)) {
      return first;
    }
  }
  for (;;) {
    while (last - first >= kChunkSize && passes(first)) {
      first += kChunkSize;
    }
    // The chunk that ended the loop, or the last few characters.
    const char* chunkEnd =
        last - first >= kChunkSize ? first + kChunkSize : last;
    for (; first != chunkEnd; ++first) {
      if (stops(*first)) {
        return first;
      }
    }
    if (first == last) {
      return last;
    }
  }
}

// The first white space character in [first, last), or last.
const char* findWhiteSpace(const char* first, const char* last) {
  return scan(
      first, last,
      [](const char* chunk) { return !chunkMayHoldWhiteSpace(chunk); },
      isWhiteSpace);
}

// The first character in [first, last) that is not white space, or last.
const char* skipWhiteSpaceIn(const char* first, const char* last) {
  return scan(first, last, chunkIsWhiteSpace,
              [](char c) { return !isWhiteSpace(c); });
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

// What a scan of a number text found.
struct NumberScan {
  std::size_t length = 0;  // characters taken: sign, prefix and digits
  int digitCount = 0;
  std::uint64_t magnitude = 0;
  bool negative = false;
  // The scan wanted to look at a character past the ones it was given.
  bool wantsMore = false;
};

// Scans the number at the start of text[0, size), at most
// kMaxNumberLength characters, as if the text ended after them.
NumberScan scanNumber(const char* text, std::size_t size) {
  NumberScan scan;
  auto at = [&](std::size_t i) -> int {
    if (i < size) {
      return static_cast<unsigned char>(text[i]);
    }
    scan.wantsMore = true;
    return -1;
  };
  std::size_t& length = scan.length;
  const int sign = at(length);
  scan.negative = sign == '-';
  if (sign == '+' || sign == '-') {
    ++length;
  }
  int base = 10;
  if (at(length) == '0') {
    ++length;
    const int next = at(length);
    if (next == 'x' || next == 'X') {
      base = 16;  // the "0" is part of the prefix, not a digit
      ++length;
    } else {
      base = 8;
      ++scan.digitCount;
    }
  }
  while (length < static_cast<std::size_t>(kMaxNumberLength)) {
    const int digit = digitValue(at(length), base);
    if (digit < 0) {
      break;
    }
    scan.magnitude = scan.magnitude * static_cast<std::uint64_t>(base) +
                     static_cast<std::uint64_t>(digit);
    ++scan.digitCount;
    ++length;
  }
  return scan;
}

}  // namespace

Console::Console(std::istream& in, std::ostream& out) : in_(in), out_(out) {
  in_.exceptions(std::ios_base::goodbit);
  out_.exceptions(std::ios_base::goodbit);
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

void Console::putLong(const char* text, std::size_t size) {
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
    readingStopped_ = true;
    next_ = end_;
  }
}

bool Console::refill() {
  // Only a number scan refills before it has consumed everything.
  assert(unconsumedSize() < static_cast<std::size_t>(kMaxNumberLength));
  if (readingStopped_) {
    return false;
  }
  if (next_ == end_) {
    next_ = 0;
    end_ = 0;
  } else if (end_ == kInputBlockSize) {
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
  assert(room >= 1);
  // The stream layer turns every failure of the stream buffer, exceptions
  // included, into the stream's state, so no call here throws.
  //
  // peek() waits for one character, the end or a failure, and fills the
  // stream buffer with at most one read. readsome() then takes what that
  // read brought, without waiting for more. (Called on an empty file
  // buffer, readsome() may read the file itself, several reads in a row,
  // and a failure among them would lose what the ones before it brought.)
  if (std::istream::traits_type::eq_int_type(
          in_.peek(), std::istream::traits_type::eof())) {
    readingStopped_ = true;
    inputFailed_ = in_.bad() || !in_.eof();
    return 0;
  }
  const std::streamsize count =
      in_.readsome(into, static_cast<std::streamsize>(room));
  if (count > 0) {
    return static_cast<std::size_t>(count);
  }
  // Some stream buffers tell nothing in advance; the waiting character is
  // there all the same.
  if (in_.get(*into)) {
    return 1;
  }
  readingStopped_ = true;
  inputFailed_ = true;
  return 0;
}

void Console::consumeTo(const char* position) {
  assert(position >= unconsumed() && position <= unconsumedEnd());
  next_ = static_cast<std::size_t>(position - block_);
}

bool Console::skipWhiteSpace() {
  for (;;) {
    const char* first = skipWhiteSpaceIn(unconsumed(), unconsumedEnd());
    consumeTo(first);
    if (first != unconsumedEnd()) {
      return true;
    }
    if (!refill()) {
      inputEnded_ = true;
      return false;
    }
  }
}

ReadResult Console::takeNumber(std::int32_t& value) {
  flush();
  if (!skipWhiteSpace()) {
    return ReadResult::kEndOfInput;
  }
  // The number stays unconsumed until its scan is done. A scan that runs
  // out of characters takes more from the stream and starts again, so it
  // sees exactly what a scan of the whole input would.
  NumberScan scan = scanNumber(unconsumed(), unconsumedSize());
  while (scan.wantsMore && refill()) {
    scan = scanNumber(unconsumed(), unconsumedSize());
  }
  if (scan.digitCount == 0) {
    return ReadResult::kNotANumber;
  }
  consumeTo(unconsumed() + scan.length);
  value = clampToInt32(scan.magnitude, scan.negative);
  return ReadResult::kOk;
}

ReadResult Console::takeWord(char* word, std::size_t size) {
  assert(size >= 1);
  flush();
  word[0] = '\0';
  if (!skipWhiteSpace()) {
    return ReadResult::kEndOfInput;
  }
  // A word too long for the buffer is still consumed to its end, but only
  // what fits is ever stored, so a word of any length needs no memory.
  std::size_t length = 0;
  bool fits = true;
  for (;;) {
    const char* first = unconsumed();
    const char* last = findWhiteSpace(first, unconsumedEnd());
    const auto run = static_cast<std::size_t>(last - first);
    if (fits && length + run < size) {
      std::memcpy(word + length, first, run);
      length += run;
    } else {
      fits = false;
    }
    consumeTo(last);
    if (last != unconsumedEnd() || !refill()) {
      break;
    }
  }
  word[fits ? length : 0] = '\0';
  return fits ? ReadResult::kOk : ReadResult::kTooLong;
}

void Console::skipLine() {
  for (;;) {
    const void* newline = std::memchr(unconsumed(), '\n', unconsumedSize());
    if (newline != nullptr) {
      consumeTo(static_cast<const char*>(newline) + 1);
      return;
    }
    consumeTo(unconsumedEnd());
    if (!refill()) {
      return;
    }
  }
}

ReadResult readNumber(Console& console, std::int32_t& value) {
  return console.takeNumber(value);
}

ReadResult readWord(Console& console, char* word, std::size_t size) {
  return console.takeWord(word, size);
}

void skipRestOfLine(Console& console) { console.skipLine(); }

}  // namespace things
