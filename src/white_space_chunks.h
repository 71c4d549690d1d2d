// SPDX-License-Identifier: MIT
// The chunk tests of the console's scans for the end of a word and the end
// of a run of white space (in console_reading.cpp).
//
// A test and a branch for every character cost about twice the
// instructions per character that long names and long runs of white space
// may take. So after a few characters a scan tests a chunk of 256 aligned
// characters at a time, with no branch inside, and passes over the chunks
// that surely hold no character it stops at. Which character stops is then
// found one by one, in the chunk whose test failed: the chunk tests need
// only answer for the whole chunk, and never depend on the order of the
// bytes in a word.
//
// Every target has the chunk tests in standard C++, on the bytes of a
// machine word at a time. Where the compiler targets SSE2, as on every
// x86-64 processor, they come with SSE2 too, and those are used. Both
// forms are compiled there, and the tests check each against
// isWhiteSpace().

#ifndef THINGS_WHITE_SPACE_CHUNKS_H_
#define THINGS_WHITE_SPACE_CHUNKS_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace things::scanning {

constexpr std::ptrdiff_t kChunkSize = 256;
// A chunk starts at a multiple of this, which is a vector's size and a
// multiple of every word's.
constexpr std::uintptr_t kChunkAlignment = 16;

inline bool isChunkAligned(const char* p) {
  return reinterpret_cast<std::uintptr_t>(p) % kChunkAlignment == 0;
}

// The chunk tests in standard C++: the bytes of a word are tested together
// with the word's own arithmetic, in which a byte may carry or borrow into
// the next. The tests are built so that this never changes their answer
// for the whole chunk.
struct WordChunks {
  // 8 bytes on a 64-bit processor, 4 on a 32-bit one, whose 64-bit
  // arithmetic takes two instructions for each.
  using Word = std::conditional_t<sizeof(void*) >= sizeof(std::uint64_t),
                                  std::uint64_t, std::uint32_t>;
  static constexpr int kWordsPerChunk = kChunkSize / sizeof(Word);

  // The loops below are unrolled 16 words at a time, at -O2 as at -O3.
  // Unrolled wholly, they take more registers than 32-bit x86 has: GCC
  // keeps every word of the chunk for one sum while it makes another.

  // The byte `byte` in every byte of a word.
  static constexpr Word everyByte(unsigned char byte) {
    return ~Word{0} / 0xff * byte;
  }

  // The `index`th word of the chunk at `chunk`. The address is taken down
  // to the chunk's alignment, which it has already, so that GCC knows the
  // words are aligned: a processor that does not load unaligned words, or
  // loads them slowly, then needs no loads of single bytes. (clang 14 does
  // not see it.)
  static Word wordOf(const char* chunk, int index) {
    const char* const aligned =
        chunk - reinterpret_cast<std::uintptr_t>(chunk) % kChunkAlignment;
    Word word;
    std::memcpy(&word, aligned + index * sizeof(Word), sizeof(Word));
    return word;
  }

  // False when every byte of the chunk at `first` is above ' ', as no
  // white space character is. A byte below '!' borrows in the subtraction
  // and so has its top bit set in the difference; `& ~word` drops the bytes
  // whose top bit was set already. A borrow changes only the bytes above
  // the byte it starts from, and that byte is below '!' itself: so a byte
  // may be flagged wrongly, but only in a word that holds a byte below '!'.
  // REQUIRES: isChunkAligned(first), and kChunkSize characters from it
  static bool mayHoldWhiteSpace(const char* first) {
    assert(isChunkAligned(first));
    Word flags = 0;
#pragma GCC unroll 16
    for (int i = 0; i < kWordsPerChunk; ++i) {
      const Word word = wordOf(first, i);
      flags |= (word - everyByte('!')) & ~word;
    }
    return (flags & everyByte(0x80)) != 0;
  }

  // True when every byte of the chunk at `first` is white space. White
  // space is 0x09 to 0x0D and 0x20, so a byte with any bit set of the
  // three masks below, taken as it is, plus 2 and plus 55, is not; and
  // every other byte is (the tests check all 256):
  //   - 0xD0 of the byte leaves 0x00-0x0F and 0x20-0x2F;
  //   - 0xD0 of the byte plus 2 then leaves 0x00-0x0D and 0x20-0x2D;
  //   - 0xA8 of the byte plus 55 then leaves 0x09-0x0D and 0x20.
  // White space plus 55 stays below 0x100, so no sum of white space
  // carries into the next byte. A byte that carries, 0xC9 and up, has bits
  // of 0xD0 set, and `bits` takes it as it is: so a carry changes the sums
  // above it only in a chunk that is not all white space.
  // REQUIRES: isChunkAligned(first), and kChunkSize characters from it
  static bool areWhiteSpace(const char* first) {
    assert(isChunkAligned(first));
    Word bits = 0;
    Word bitsPlus55 = 0;
#pragma GCC unroll 16
    for (int i = 0; i < kWordsPerChunk; ++i) {
      const Word word = wordOf(first, i);
      bits |= word | (word + everyByte(2));
      bitsPlus55 |= word + everyByte(55);
    }
    return (bits & everyByte(0xD0)) == 0 && (bitsPlus55 & everyByte(0xA8)) == 0;
  }
};

#ifdef __SSE2__
// The chunk tests with SSE2, 16 bytes to a vector. Their loops are
// unrolled wholly, which GCC does by itself only at -O3.
struct Sse2Chunks {
  static constexpr int kVectorsPerChunk = kChunkSize / 16;

  static const __m128i* vectorsOf(const char* chunk) {
    return reinterpret_cast<const __m128i*>(chunk);
  }

  // True when every byte of `bytes` is 0.
  static bool allZero(__m128i bytes) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())) ==
           0xffff;
  }

  // False when every byte of the chunk at `first` is above ' ', as no
  // white space character is.
  // REQUIRES: isChunkAligned(first), and kChunkSize characters from it
  static bool mayHoldWhiteSpace(const char* first) {
    assert(isChunkAligned(first));
    const __m128i* vectors = vectorsOf(first);
    __m128i least = _mm_load_si128(vectors);
#pragma GCC unroll 16
    for (int i = 1; i < kVectorsPerChunk; ++i) {
      least = _mm_min_epu8(least, _mm_load_si128(vectors + i));
    }
    // Some byte is at most ' ' when subtracting it from '!' leaves more
    // than 0.
    return !allZero(_mm_subs_epu8(_mm_set1_epi8('!'), least));
  }

  // True when every byte of the chunk at `first` is white space: when no
  // byte lies below '\t', none above ' ', and none from the one after '\r'
  // to the one before ' '. Each is tested on the chunk's least or greatest
  // byte, the last after subtracting the gap's start, which moves the gap
  // to the bottom.
  // REQUIRES: isChunkAligned(first), and kChunkSize characters from it
  static bool areWhiteSpace(const char* first) {
    assert(isChunkAligned(first));
    constexpr unsigned char kGapStart = '\r' + 1;
    constexpr unsigned char kGapSize = ' ' - kGapStart;
    const __m128i* vectors = vectorsOf(first);
    const __m128i gapStart = _mm_set1_epi8(static_cast<char>(kGapStart));
    __m128i least = _mm_load_si128(vectors);
    __m128i greatest = least;
    __m128i leastFromGap = _mm_sub_epi8(least, gapStart);
#pragma GCC unroll 16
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
};
using TargetChunks = Sse2Chunks;
#else
using TargetChunks = WordChunks;
#endif

}  // namespace things::scanning

#endif  // THINGS_WHITE_SPACE_CHUNKS_H_
