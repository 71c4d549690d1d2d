// SPDX-License-Identifier: MIT
// The scans' chunk tests, each form this processor has, against
// isWhiteSpace(): the standard C++ one everywhere, and SSE2 on x86-64.
#include "white_space_chunks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

#include "console_reading.h"

namespace things {
namespace {

using scanning::kChunkSize;

// The chunk tests of one form, and its name.
struct ChunkForm {
  const char* name;
  bool (*mayHoldWhiteSpace)(const char*);
  bool (*areWhiteSpace)(const char*);
};
constexpr ChunkForm kForms[] = {
    {"words", scanning::WordChunks::mayHoldWhiteSpace,
     scanning::WordChunks::areWhiteSpace},
#ifdef __SSE2__
    {"SSE2", scanning::Sse2Chunks::mayHoldWhiteSpace,
     scanning::Sse2Chunks::areWhiteSpace},
#endif
};

// An aligned chunk of `fill` over and over, but for two neighbours.
class Chunk {
 public:
  explicit Chunk(std::string fill) : fill_(std::move(fill)) {
    for (std::size_t i = 0; i < sizeof(bytes_); ++i) {
      bytes_[i] = refill(i);
    }
  }
  // Sets the bytes at `place` and the one after it; undoes the last such.
  const char* with(std::size_t place, unsigned char first,
                   unsigned char second) {
    bytes_[last_] = refill(last_);
    bytes_[last_ + 1] = refill(last_ + 1);
    bytes_[place] = static_cast<char>(first);
    bytes_[place + 1] = static_cast<char>(second);
    last_ = place;
    return bytes_;
  }

 private:
  char refill(std::size_t i) const { return fill_[i % fill_.size()]; }

  alignas(scanning::kChunkAlignment) char bytes_[kChunkSize];
  std::string fill_;
  std::size_t last_ = 0;
};

// The places of a pair of neighbours: the first at each place in a word,
// 8 bytes of a 64-bit word, 4 of a 32-bit one, and 16 of a vector, and
// across the edge of each; and the last two of the chunk.
constexpr std::size_t kPlaces[] = {0,  1,  2,  3,  4,  5,  6,   7,  8,
                                   11, 12, 13, 14, 15, 16, 127, 254};

// Runs `chunkTest` on chunks of `fill` with every pair of byte values at
// each of kPlaces, and gives the cases where it differs from
// `expected(first, second)`, the first few of them, or "" when it never
// does.
template <typename ChunkTest, typename Expected>
std::string casesThatDiffer(ChunkTest chunkTest, const std::string& fill,
                            Expected expected) {
  constexpr int kShown = 8;
  std::string cases;
  int count = 0;
  Chunk chunk(fill);
  for (const std::size_t place : kPlaces) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        const auto a = static_cast<unsigned char>(first);
        const auto b = static_cast<unsigned char>(second);
        const bool found = chunkTest(chunk.with(place, a, b));
        if (found != expected(a, b) && count++ < kShown) {
          char text[96];
          static_cast<void>(std::snprintf(
              text, sizeof(text), "0x%02X 0x%02X at %zu gives %s\n", first,
              second, place, found ? "true" : "false"));
          cases += text;
        }
      }
    }
  }
  if (count > kShown) {
    cases += "and " + std::to_string(count - kShown) + " more\n";
  }
  return cases;
}

bool isWhiteSpaceByte(unsigned char byte) {
  return isWhiteSpace(static_cast<char>(byte));
}

TEST(ChunkTest, MayHoldWhiteSpaceJustWhenSomeByteIsAtMostSpace) {
  // False whenever every byte is above ' ', so that a long word costs no
  // more than the chunk tests; true for any white space. Among bytes just
  // above ' ' and among the greatest, which a borrow or the sign of a
  // byte would most likely get wrong.
  const auto atMostSpace = [](unsigned char first, unsigned char second) {
    return first <= ' ' || second <= ' ';
  };
  for (const ChunkForm& form : kForms) {
    for (const std::string fill : {"!", "\x7f", "\x80", "\xff", "!~\x80\xff"}) {
      EXPECT_EQ(casesThatDiffer(form.mayHoldWhiteSpace, fill, atMostSpace), "")
          << form.name << ", among " << ::testing::PrintToString(fill);
    }
  }
}

TEST(ChunkTest, AreWhiteSpaceJustWhenEveryByteIs) {
  const auto bothWhiteSpace = [](unsigned char first, unsigned char second) {
    return isWhiteSpaceByte(first) && isWhiteSpaceByte(second);
  };
  for (const ChunkForm& form : kForms) {
    for (const std::string fill : {"\t", "\r", " ", " \t\n\v\f\r"}) {
      EXPECT_EQ(casesThatDiffer(form.areWhiteSpace, fill, bothWhiteSpace), "")
          << form.name << ", among " << ::testing::PrintToString(fill);
    }
  }
}

}  // namespace
}  // namespace things
