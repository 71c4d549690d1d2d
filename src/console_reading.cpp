// SPDX-License-Identifier: MIT
#include "console_reading.h"

#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>

// SSE2 is part of every x86-64 processor, so this needs no flag of the
// build; other targets take the portable loops.
#if defined(__SSE2__) && defined(__has_include)
#if __has_include(<emmintrin.h>)
#include <emmintrin.h>
#define THINGS_SSE2_SCANS 1
#endif
#endif

namespace things {

namespace {

// Long runs are passed over a chunk at a time, with one test for the whole
// chunk, which has no branch inside.
constexpr auto kChunkSize = static_cast<std::ptrdiff_t>(kScanChunkSize);
// Most words and runs of white space are short, and a chunk test pays only
// after the first few characters.
constexpr std::ptrdiff_t kShortRun = 8;
// Chunks start at a multiple of this, so that vector loads are aligned.
constexpr std::uintptr_t kChunkAlignment = 16;
static_assert(kChunkSize % kChunkAlignment == 0,
              "a chunk must be whole vectors");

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

// True when every character of the chunk at `first` is white space: when
// no byte lies below '\t', none above ' ', and none from the one after '\r'
// to the one before ' '. Each is tested on the chunk's least or greatest
// byte, the last after subtracting the gap's start, which moves the gap to
// the bottom. There is no branch inside.
constexpr unsigned char kGapStart = '\r' + 1;
constexpr unsigned char kGapSize = ' ' - kGapStart;
bool chunkIsWhiteSpace(const char* first) {
  unsigned char least = 0xff;
  unsigned char greatest = 0;
  unsigned char leastFromGap = 0xff;
  for (std::ptrdiff_t i = 0; i < kChunkSize; ++i) {
    const auto byte = static_cast<unsigned char>(first[i]);
    const auto fromGap = static_cast<unsigned char>(byte - kGapStart);
    least = byte < least ? byte : least;
    greatest = byte > greatest ? byte : greatest;
    leastFromGap = fromGap < leastFromGap ? fromGap : leastFromGap;
  }
  return least >= '\t' && greatest <= ' ' && leastFromGap >= kGapSize;
}

#ifdef THINGS_SSE2_SCANS
// The same tests with SSE2, which every x86-64 processor has, 16 bytes at
// a time on an aligned chunk: each 16 bytes are loaded once, and tested
// with one instruction for a word and with four for white space.
constexpr int kVectorsPerChunk = static_cast<int>(kChunkSize / 16);

const __m128i* vectorsOf(const char* chunk) {
  assert(reinterpret_cast<std::uintptr_t>(chunk) % kChunkAlignment == 0);
  return reinterpret_cast<const __m128i*>(chunk);
}

// True when every byte of `bytes` is 0.
bool allZero(__m128i bytes) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) ==
         0xffff;
}

bool chunkMayHoldWhiteSpaceSse2(const char* first) {
  const __m128i* vectors = vectorsOf(first);
  __m128i least = _mm_load_si128(vectors);
  for (int i = 1; i < kVectorsPerChunk; ++i) {
    least = _mm_min_epu8(least, _mm_load_si128(vectors + i));
  }
  // Some byte is at most ' ' when subtracting it from '!' leaves more than 0.
  return !allZero(_mm_subs_epu8(_mm_set1_epi8('!'), least));
}

bool chunkIsWhiteSpaceSse2(const char* first) {
  const __m128i* vectors = vectorsOf(first);
  const __m128i gapStart = _mm_set1_epi8(static_cast<char>(kGapStart));
  __m128i least = _mm_load_si128(vectors);
  __m128i greatest = least;
  __m128i leastFromGap = _mm_sub_epi8(least, gapStart);
  for (int i = 1; i < kVectorsPerChunk; ++i) {
    const __m128i bytes = _mm_load_si128(vectors + i);
    least = _mm_min_epu8(least, bytes);
    greatest = _mm_max_epu8(greatest, bytes);
    leastFromGap = _mm_min_epu8(leastFromGap, _mm_sub_epi8(bytes, gapStart));
  }
  const __m128i below = _mm_subs_epu8(_mm_set1_epi8('\t'), least);
  const __m128i above = _mm_subs_epu8(greatest, _mm_set1_epi8(' '));
  const __m128i inGap =
      _mm_subs_epu8(_mm_set1_epi8(static_cast<char>(kGapSize)), leastFromGap);
  return allZero(_mm_or_si128(_mm_or_si128(below, above), inGap));
}
#endif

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
    for (; first != last &&
           reinterpret_cast<std::uintptr_t>(first) % kChunkAlignment != 0;
         ++first) {
      if (stops(*first)) {
        return first;
      }
    }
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
const char* findWhiteSpace(const char* first, const char* last,
                           bool vectorScans) {
  static_cast<void>(vectorScans);
#ifdef THINGS_SSE2_SCANS
  if (vectorScans) {
    return scan(
        first, last,
        [](const char* chunk) { return !chunkMayHoldWhiteSpaceSse2(chunk); },
        isWhiteSpace);
  }
#endif
  return scan(
      first, last,
      [](const char* chunk) { return !chunkMayHoldWhiteSpace(chunk); },
      isWhiteSpace);
}

// The first character in [first, last) that is not white space, or last.
const char* skipWhiteSpaceIn(const char* first, const char* last,
                             bool vectorScans) {
  static_cast<void>(vectorScans);
  const auto isOther = [](char c) { return !isWhiteSpace(c); };
#ifdef THINGS_SSE2_SCANS
  if (vectorScans) {
    return scan(first, last, chunkIsWhiteSpaceSse2, isOther);
  }
#endif
  return scan(first, last, chunkIsWhiteSpace, isOther);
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
  NumberScan found;
  auto at = [&](std::size_t i) -> int {
    if (i < size) {
      return static_cast<unsigned char>(text[i]);
    }
    found.wantsMore = true;
    return -1;
  };
  std::size_t& length = found.length;
  const int sign = at(length);
  found.negative = sign == '-';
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
      ++found.digitCount;
    }
  }
  while (length < kMaxNumberLength) {
    const int digit = digitValue(at(length), base);
    if (digit < 0) {
      break;
    }
    found.magnitude = found.magnitude * static_cast<std::uint64_t>(base) +
                      static_cast<std::uint64_t>(digit);
    ++found.digitCount;
    ++length;
  }
  return found;
}

// "00" to "99", each number below 100 as its two digits.
constexpr struct DigitPairs {
  char text[200] = {};
  constexpr DigitPairs() {
    for (std::size_t i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
} kDigitPairs;

// The number of decimal digits of `magnitude`.
std::size_t decimalLength(std::uint32_t magnitude) {
  std::size_t length = 1;
  for (std::uint64_t bound = 10; magnitude >= bound; bound *= 10) {
    ++length;
  }
  return length;
}

}  // namespace

#ifdef THINGS_SSE2_SCANS
const bool Console::kHasVectorScans = true;
#else
const bool Console::kHasVectorScans = false;
#endif

void Console::writeAnyNumber(std::int32_t value) {
  // The pointers are kept in locals: a character stored could be one of
  // the console's own, for all the compiler knows, which would make it
  // load them again after every store.
  char* const next = outNext_;
  const auto room = static_cast<std::size_t>(outEnd_ - next);
  // On the magnitude as an unsigned number, INT32_MIN needs no special case.
  std::uint32_t magnitude = value < 0 ? 0U - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  const std::size_t length =
      static_cast<std::size_t>(value < 0) + decimalLength(magnitude);
  // The digits go straight into the room when they fit, last first.
  char text[kNumberTextSize];
  const bool inPlace = length <= room;
  char* first = inPlace ? next : text;
  char* digit = first + length;
  while (magnitude >= 100) {
    const char* pair =
        kDigitPairs.text + 2 * static_cast<std::size_t>(magnitude % 100);
    magnitude /= 100;
    *--digit = pair[1];
    *--digit = pair[0];
  }
  if (magnitude >= 10) {
    const char* pair =
        kDigitPairs.text + 2 * static_cast<std::size_t>(magnitude);
    *--digit = pair[1];
    *--digit = pair[0];
  } else {
    *--digit = static_cast<char>('0' + magnitude);
  }
  if (value < 0) {
    *--digit = '-';
  }
  assert(digit == first);
  if (inPlace) {
    outNext_ = next + length;
  } else {
    put(text, length);
  }
}

void Console::endLine() {
  write("\n");
  flush();
}

void Console::putLong(const char* text, std::size_t size) {
  while (!outputFailed_) {
    const auto room = static_cast<std::size_t>(outEnd_ - outNext_);
    const std::size_t count = size < room ? size : room;
    if (count > 0) {
      std::memcpy(outNext_, text, count);
      outNext_ += count;
      text += count;
      size -= count;
    }
    if (size == 0) {
      return;
    }
    takeRoom(output_.passOn(outNext_, false));
  }
}

void Console::stopAfterOutputFailure() {
  outputFailed_ = true;
  readingStopped_ = true;
  next_ = end_;
  restNext_ = restEnd_;
}

void Console::leaveUnconsumedInput() {
  // After a read error or a failed output there is nothing to leave. At
  // the end of the input there may be: what a number scan took and did
  // not use.
  if (inputLeft_ || outputFailed_ || input_.failed()) {
    return;
  }
  inputLeft_ = true;
  readingStopped_ = true;
  input_.leaveUnconsumed(unconsumedSize());
}

bool Console::receive(InputBlock& block) {
  if (readingStopped_) {
    return false;
  }
  block = input_.receive();
  if (block.first == block.last) {
    readingStopped_ = true;
    return false;
  }
  received_ += static_cast<std::uint64_t>(block.last - block.first);
  return true;
}

bool Console::refill() {
  assert(next_ == end_);
  if (restNext_ != restEnd_) {
    next_ = restNext_;
    end_ = restEnd_;
    restNext_ = restEnd_;
    return true;
  }
  InputBlock block;
  if (!receive(block)) {
    return false;
  }
  next_ = block.first;
  end_ = block.last;
  return true;
}

void Console::gather(std::size_t count) {
  assert(count <= kMaxNumberLength);
  auto held = static_cast<std::size_t>(end_ - next_);
  if (held >= count) {
    return;
  }
  if (held > 0) {
    // The characters may already lie in carry_.
    std::memmove(carry_, next_, held);
  }
  const char* from = restNext_;
  const char* last = restEnd_;
  // Waits for no more than `count`, but takes what has arrived of a
  // number's full length, so that a long number is gathered in one go.
  while (held < count) {
    if (from == last) {
      InputBlock block;
      if (!receive(block)) {
        break;
      }
      from = block.first;
      last = block.last;
    }
    const auto left = static_cast<std::size_t>(last - from);
    const std::size_t room = kMaxNumberLength - held;
    const std::size_t take = room < left ? room : left;
    std::memcpy(carry_ + held, from, take);
    held += take;
    from += take;
  }
  next_ = carry_;
  end_ = carry_ + held;
  restNext_ = from;
  restEnd_ = last;
}

bool Console::skipLongWhiteSpace() {
  for (;;) {
    const char* first = skipWhiteSpaceIn(next_, end_, vectorScans_);
    consumeTo(first);
    if (first != end_) {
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
  // Most answers are a few decimal digits followed by a separator. Nine
  // digits cannot leave the 32-bit range.
  if (*next_ >= '1' && *next_ <= '9') {
    constexpr std::ptrdiff_t kPlainDigits = 9;
    const char* digit = next_;
    const char* plainEnd =
        end_ - next_ > kPlainDigits ? next_ + kPlainDigits : end_;
    std::int32_t plain = 0;
    for (; digit != plainEnd && *digit >= '0' && *digit <= '9'; ++digit) {
      plain = plain * 10 + (*digit - '0');
    }
    if (digit != end_ && (*digit < '0' || *digit > '9')) {
      consumeTo(digit);
      value = plain;
      return ReadResult::kOk;
    }
  }
  // The number stays unconsumed until its scan is done. A scan that runs
  // out of characters gathers all it may need into one piece and starts
  // again, so it sees exactly what a scan of the whole input would.
  NumberScan number;
  for (;;) {
    const auto held = static_cast<std::size_t>(end_ - next_);
    number = scanNumber(next_, held);
    if (!number.wantsMore) {
      break;
    }
    // A scan wants one character more at a time, and never more than a
    // number's full length.
    gather(held + 1);
    if (static_cast<std::size_t>(end_ - next_) == held) {
      break;  // the input ended
    }
  }
  if (number.digitCount == 0) {
    return ReadResult::kNotANumber;
  }
  consumeTo(next_ + number.length);
  value = clampToInt32(number.magnitude, number.negative);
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
    const char* first = next_;
    const char* last = findWhiteSpace(first, end_, vectorScans_);
    const auto run = static_cast<std::size_t>(last - first);
    if (fits && length + run < size) {
      std::memcpy(word + length, first, run);
      length += run;
    } else {
      fits = false;
    }
    consumeTo(last);
    if (last != end_ || !refill()) {
      break;
    }
  }
  word[fits ? length : 0] = '\0';
  return fits ? ReadResult::kOk : ReadResult::kTooLong;
}

void Console::skipLine() {
  for (;;) {
    const void* newline =
        next_ == end_
            ? nullptr
            : std::memchr(next_, '\n', static_cast<std::size_t>(end_ - next_));
    if (newline != nullptr) {
      consumeTo(static_cast<const char*>(newline) + 1);
      return;
    }
    consumeTo(end_);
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

StreamInput::StreamInput(std::istream& in) : in_(in) {
  in_.exceptions(std::ios_base::goodbit);
}

InputBlock StreamInput::receive() {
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
    failed_ = in_.bad() || !in_.eof();
    return {};
  }
  const std::streamsize count =
      in_.readsome(block_, static_cast<std::streamsize>(sizeof(block_)));
  if (count > 0) {
    return {block_, block_ + count};
  }
  // Some stream buffers tell nothing in advance; the waiting character is
  // there all the same.
  if (in_.get(block_[0])) {
    return {block_, block_ + 1};
  }
  failed_ = true;
  return {};
}

void StreamInput::leaveUnconsumed(std::size_t count) {
  internal::seekBack(in_, count);
}

StreamOutput::StreamOutput(std::ostream& out) : out_(out) {
  out_.exceptions(std::ios_base::goodbit);
}

OutputRoom StreamOutput::passOn(char* end, bool flush) {
  if (end != nullptr && end != buffer_) {
    out_.write(buffer_, static_cast<std::streamsize>(end - buffer_));
  }
  if (flush && !out_.fail()) {
    out_.flush();
  }
  if (out_.fail()) {
    return {};
  }
  return {buffer_, buffer_ + sizeof(buffer_)};
}

InputBlock CFileInput::receive() {
  for (;;) {
    const int c = std::getc(file_);
    if (c != EOF) {
      single_ = static_cast<char>(c);
      return {&single_, &single_ + 1};
    }
    if (std::ferror(file_) == 0) {
      return {};
    }
    if (errno != EINTR) {
      failed_ = true;
      return {};
    }
    // Interrupted before anything arrived: nothing was lost.
    std::clearerr(file_);
  }
}

void CFileInput::leaveUnconsumed(std::size_t count) {
  // Only characters gathered for a number can be left, so the count fits a
  // long. An input that cannot seek, such as a pipe, stays as it is.
  static_cast<void>(std::fseek(file_, -static_cast<long>(count), SEEK_CUR));
}

OutputRoom CFileOutput::passOn(char* end, bool flush) {
  const char* next = buffer_;
  const char* last = end == nullptr ? buffer_ : end;
  while (next != last) {
    next += std::fwrite(next, 1, static_cast<std::size_t>(last - next), file_);
    if (next != last) {
      if (std::ferror(file_) == 0 || errno != EINTR) {
        return {};
      }
      // Interrupted: the count says how much was written before.
      std::clearerr(file_);
    }
  }
  while (flush && std::fflush(file_) != 0) {
    if (errno != EINTR) {
      return {};
    }
    std::clearerr(file_);
  }
  return {buffer_, buffer_ + sizeof(buffer_)};
}

}  // namespace things
