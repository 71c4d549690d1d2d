// SPDX-License-Identifier: MIT
#include "console_reading.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "white_space_chunks.h"

// The system's own calls on standard input and output.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace things {

namespace {

// Most words and runs of white space are short, and a chunk test pays only
// after the first few characters.
constexpr std::ptrdiff_t kShortRun = 8;

// The first character in [first, last) for which `stops` is true, or last.
// Aligned chunks for which `passes` is true hold no such character and are
// passed over whole.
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
    for (; first != last && !scanning::isChunkAligned(first); ++first) {
      if (stops(*first)) {
        return first;
      }
    }
    while (last - first >= scanning::kChunkSize && passes(first)) {
      first += scanning::kChunkSize;
    }
    // The chunk that ended the loop, or the last few characters.
    const char* chunkEnd = last - first >= scanning::kChunkSize
                               ? first + scanning::kChunkSize
                               : last;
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
      [](const char* chunk) {
        return !scanning::TargetChunks::mayHoldWhiteSpace(chunk);
      },
      isWhiteSpace);
}

// The first character in [first, last) that is not white space, or last.
const char* skipWhiteSpaceIn(const char* first, const char* last) {
  return scan(first, last, scanning::TargetChunks::areWhiteSpace,
              [](char c) { return !isWhiteSpace(c); });
}

// Up to 18 characters, the digits of a number text fit 64 bits in every
// base (16 hexadecimal ones after the "0x" just do), so the magnitude is
// never out of range before it is clamped.
static_assert(kMaxNumberLength <= 18, "number magnitude may overflow");

std::int32_t clampToInt32(std::uint64_t magnitude, bool negative) {
  constexpr std::uint64_t kMaxPositive = INT32_MAX;
  constexpr std::uint64_t kMaxNegative = kMaxPositive + 1;
  if (negative) {
    return magnitude >= kMaxNegative ? INT32_MIN
                                     : -static_cast<std::int32_t>(magnitude);
  }
  return magnitude > kMaxPositive ? INT32_MAX
                                  : static_cast<std::int32_t>(magnitude);
}

// The value of each byte as a digit in a base up to 16, or 16 for a byte
// that is none: '0' to '9' are 0 to 9, 'a' to 'f' and 'A' to 'F' are 10 to
// 15. A table, so that the byte that ends a number costs a load and a test
// like a digit does.
constexpr unsigned char kNotADigit = 16;
constexpr struct DigitTable {
  unsigned char value[256] = {};
  constexpr DigitTable() {
    for (unsigned char& v : value) {
      v = kNotADigit;
    }
    for (int d = 0; d < 10; ++d) {
      value['0' + d] = static_cast<unsigned char>(d);
    }
    for (int d = 0; d < 6; ++d) {
      value['a' + d] = static_cast<unsigned char>(10 + d);
      value['A' + d] = static_cast<unsigned char>(10 + d);
    }
  }
} kDigits;

// What a scan of a number text found.
struct NumberScan {
  std::size_t length = 0;  // characters taken: sign, prefix and digits
  bool found = false;      // a digit was taken
  // The characters ran out before the scan ended: what follows them may
  // still belong to the number.
  bool cut = false;
  std::int32_t value = 0;
};

// Scans the number at the start of [first, last), at most
// kMaxNumberLength characters, as if the input ended at `last`.
NumberScan scanNumber(const char* first, const char* last) {
  const char* limit = static_cast<std::size_t>(last - first) > kMaxNumberLength
                          ? first + kMaxNumberLength
                          : last;
  const char* next = first;
  const bool negative = next != limit && *next == '-';
  if (next != limit && (*next == '+' || *next == '-')) {
    ++next;
  }
  unsigned base = 10;
  const char* digits = next;
  if (next != limit && *next == '0') {
    ++next;
    if (next != limit && (*next == 'x' || *next == 'X')) {
      base = 16;  // the "0" is part of the prefix, not a digit
      digits = next + 1;
    } else {
      base = 8;  // the "0" is the first octal digit
    }
  }
  // The digits of the base, and no sign. A loop of its own rather than
  // std::from_chars: clang++ does not inline that, and it guards each digit
  // against an overflow that the length limit already rules out.
  std::uint64_t magnitude = 0;
  const char* end = digits;
  for (; end != limit; ++end) {
    const unsigned digit = kDigits.value[static_cast<unsigned char>(*end)];
    if (digit >= base) {
      break;
    }
    magnitude = magnitude * base + digit;
  }
  NumberScan found;
  found.length = static_cast<std::size_t>(end - first);
  found.found = end != digits;
  found.cut =
      end == last && static_cast<std::size_t>(last - first) < kMaxNumberLength;
  found.value = clampToInt32(magnitude, negative);
  return found;
}

}  // namespace

void Console::writeAnyNumber(std::int32_t value) {
  // "-2147483648" is the longest.
  char text[11];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof(text), value);
  put(text, static_cast<std::size_t>(result.ptr - text));
}

void Console::putLong(const char* text, std::size_t size) {
  while (!outputFailed_) {
    const auto room = static_cast<std::size_t>(outEnd_ - outNext_);
    const std::size_t count = size < room ? size : room;
    std::memcpy(outNext_, text, count);
    outNext_ += count;
    text += count;
    size -= count;
    if (size == 0) {
      return;
    }
    passOn(false);
  }
}

void Console::passOn(bool flush) {
  const auto pending = static_cast<std::size_t>(outNext_ - output_);
  outNext_ = output_;
  if (!channel_.write(output_, pending, flush)) {
    outputFailed_ = true;
    outEnd_ = output_;
    readingStopped_ = true;
    next_ = end_;
  }
}

void Console::leaveUnconsumedInput() {
  // After a read error or a failed output there is nothing to leave. At
  // the end of the input there may be: what a number scan took and did
  // not use.
  if (inputLeft_ || outputFailed_ || channel_.readFailed()) {
    return;
  }
  inputLeft_ = true;
  readingStopped_ = true;
  channel_.unread(static_cast<std::size_t>(end_ - next_));
}

bool Console::readMore() {
  const auto kept = static_cast<std::size_t>(end_ - next_);
  assert(kept <= kMaxNumberLength);
  if (readingStopped_) {
    return false;
  }
  static_assert(kMaxNumberLength <= kReadAlignment &&
                    sizeof(input_) == kReadAlignment + kInputBlockSize,
                "the characters kept must fit before the block");
  char* const block = input_ + kReadAlignment;
  std::memmove(block - kept, next_, kept);
  next_ = block - kept;
  end_ = block;
  const std::size_t count = channel_.read(block, kInputBlockSize);
  if (count == 0) {
    readingStopped_ = true;
    return false;
  }
  end_ += count;
  return true;
}

bool Console::skipLongWhiteSpace() {
  for (;;) {
    next_ = skipWhiteSpaceIn(next_, end_);
    if (next_ != end_) {
      return true;
    }
    if (!readMore()) {
      inputEnded_ = true;
      return false;
    }
  }
}

ReadResult Console::readNumber(std::int32_t& value) {
  flush();
  if (!skipWhiteSpace()) {
    return ReadResult::kEndOfInput;
  }
  // A number that the end of what has arrived cuts stays unconsumed while
  // the rest of it is read, and is then scanned again, whole, just as a
  // scan of the whole input would see it.
  NumberScan number = scanNumber(next_, end_);
  while (number.cut && readMore()) {
    number = scanNumber(next_, end_);
  }
  if (!number.found) {
    return ReadResult::kNotANumber;
  }
  next_ += number.length;
  value = number.value;
  return ReadResult::kOk;
}

ReadResult Console::readWord(char* word, std::size_t size) {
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
    const char* last = findWhiteSpace(next_, end_);
    const auto run = static_cast<std::size_t>(last - next_);
    if (fits && length + run < size) {
      std::memcpy(word + length, next_, run);
      length += run;
    } else {
      fits = false;
    }
    next_ = last;
    if (last != end_ || !readMore()) {
      break;
    }
  }
  word[fits ? length : 0] = '\0';
  return fits ? ReadResult::kOk : ReadResult::kTooLong;
}

void Console::skipRestOfLine() {
  for (;;) {
    const char* newline = std::find(next_, end_, '\n');
    if (newline != end_) {
      next_ = newline + 1;
      return;
    }
    next_ = end_;
    if (!readMore()) {
      return;
    }
  }
}

// The system's calls on descriptors 0 and 1. In Windows' C library they
// take an unsigned int count and give an int, and write in text mode: a
// written newline becomes CR LF. Input that is not a character device is
// read as bytes there (see SystemChannel).
namespace {

constexpr int kInputDescriptor = 0;
constexpr int kOutputDescriptor = 1;

#ifdef _WIN32
long long systemRead(char* buffer, std::size_t size) {
  return _read(kInputDescriptor, buffer, static_cast<unsigned int>(size));
}
long long systemWrite(const char* text, std::size_t size) {
  return _write(kOutputDescriptor, text, static_cast<unsigned int>(size));
}
#else
long long systemRead(char* buffer, std::size_t size) {
  return ::read(kInputDescriptor, buffer, size);
}
long long systemWrite(const char* text, std::size_t size) {
  return ::write(kOutputDescriptor, text, size);
}
#endif

}  // namespace

std::size_t SystemChannel::read(char* buffer, std::size_t size) {
#ifdef _WIN32
  if (!modeChosen_) {
    modeChosen_ = true;
    endsAtCtrlZ_ = _isatty(kInputDescriptor) == 0 &&
                   _setmode(kInputDescriptor, _O_BINARY) != -1;
  }
  if (metCtrlZ_) {
    return 0;
  }
#endif
  for (;;) {
    const long long count = systemRead(buffer, size);
    if (count >= 0) {
      auto got = static_cast<std::size_t>(count);
#ifdef _WIN32
      constexpr char kCtrlZ = '\x1a';
      const void* ctrlZ =
          endsAtCtrlZ_ ? std::memchr(buffer, kCtrlZ, got) : nullptr;
      if (ctrlZ != nullptr) {
        const auto before =
            static_cast<std::size_t>(static_cast<const char*>(ctrlZ) - buffer);
        metCtrlZ_ = true;
        pastCtrlZ_ = got - before;
        got = before;
      }
#endif
      return got;
    }
    if (errno != EINTR) {
      readFailed_ = true;
      return 0;
    }
  }
}

bool SystemChannel::write(const char* text, std::size_t size, bool /*flush*/) {
  // Every write goes straight to the system, so a flush has nothing more
  // to do.
  while (size > 0) {
    const long long count = systemWrite(text, size);
    if (count > 0) {
      text += count;
      size -= static_cast<std::size_t>(count);
    } else if (count == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

void SystemChannel::unread(std::size_t count) {
  // An input that cannot seek, such as a pipe or a terminal, stays as it
  // is.
#ifdef _WIN32
  const long long back =
      static_cast<long long>(count) + static_cast<long long>(pastCtrlZ_);
  pastCtrlZ_ = 0;
  if (back > 0) {
    static_cast<void>(_lseeki64(kInputDescriptor, -back, SEEK_CUR));
  }
#else
  // The build asks for 64-bit offsets (_FILE_OFFSET_BITS): with 32 bits,
  // as 32-bit processors have by default, a seek past 2 GiB into a file
  // fails.
  static_assert(sizeof(off_t) >= 8, "file offsets must have 64 bits");
  if (count > 0) {
    static_cast<void>(
        ::lseek(kInputDescriptor, -static_cast<off_t>(count), SEEK_CUR));
  }
#endif
}

}  // namespace things
