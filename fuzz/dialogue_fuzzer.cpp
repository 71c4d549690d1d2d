// SPDX-License-Identifier: MIT
// Coverage-guided fuzzing of the whole dialogue: the fuzzer's bytes are the
// program's input, and each run starts from a fresh table.
//
// Each input is run three times. First with output that always succeeds:
// the dialogue must end with status 0 and the farewell, whatever the input.
// Then with output that fails partway, at a length picked from the input:
// the dialogue must end with status 1, having written exactly what fitted
// and read nothing more once the output failed. Last with input that fails
// at an offset picked from the input, arriving in pieces: the output must be
// exactly what the input up to there gives when it ends, and the status 1
// if the dialogue read as far as the failure, 0 if it had quit before.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "failing_streams.h"
#include "main_loop.h"

namespace {

constexpr char kFarewell[] = "\n\nThank you and goodbye\n";
constexpr std::size_t kFarewellLength = sizeof(kFarewell) - 1;

// FNV-1a, one byte at a time.
constexpr std::uint64_t kHashStart = 14695981039346656037ULL;
std::uint64_t hashByte(std::uint64_t hash, unsigned char byte) {
  return (hash ^ byte) * 1099511628211ULL;
}

// Takes any amount of output, counting and hashing it and keeping only its
// end, so the fuzzer's memory does not grow with the output.
class TailOutput : public std::streambuf {
 public:
  std::size_t length() const { return length_; }
  std::uint64_t hash() const { return hash_; }

  bool endsWith(const char* text, std::size_t size) const {
    if (size > kTailSize || size > length_) {
      return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
      if (tail_[(length_ - size + i) % kTailSize] != text[i]) {
        return false;
      }
    }
    return true;
  }

 protected:
  int overflow(int c) override {
    if (c != traits_type::eof()) {
      tail_[length_ % kTailSize] = static_cast<char>(c);
      ++length_;
      hash_ = hashByte(hash_, static_cast<unsigned char>(c));
    }
    return traits_type::not_eof(c);
  }

 private:
  static constexpr std::size_t kTailSize = 64;
  char tail_[kTailSize] = {};
  std::size_t length_ = 0;
  std::uint64_t hash_ = kHashStart;
};

// Spreads the failure points over the whole output and input.
std::uint64_t hashBytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = kHashStart;
  for (std::size_t i = 0; i < size; ++i) {
    hash = hashByte(hash, data[i]);
  }
  return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const std::uint64_t hash = hashBytes(data, size);
  std::size_t fullLength = 0;
  {
    things::WatchedInput inputBuffer(text, size, nullptr);
    std::istream in(&inputBuffer);
    TailOutput outputBuffer;
    std::ostream out(&outputBuffer);
    if (things::runDialogue(in, out) != 0 ||
        !outputBuffer.endsWith(kFarewell, kFarewellLength)) {
      std::abort();
    }
    fullLength = outputBuffer.length();
  }
  {
    // The table's construction always writes, so fullLength is never 0.
    const std::size_t capacity = hash % fullLength;
    things::FailingOutput outputBuffer(capacity);
    std::ostream out(&outputBuffer);
    things::WatchedInput inputBuffer(text, size, &outputBuffer);
    std::istream in(&inputBuffer);
    if (things::runDialogue(in, out) != 1 ||
        outputBuffer.written().size() != capacity ||
        inputBuffer.takenAfterFailure() != 0) {
      std::abort();
    }
  }
  {
    const std::size_t failAt = (hash >> 20) % (size + 1);
    const std::size_t piece = 1 + (hash >> 50) % 8;
    things::WatchedInput prefixBuffer(text, failAt, nullptr);
    std::istream prefix(&prefixBuffer);
    TailOutput expected;
    std::ostream expectedOut(&expected);
    if (things::runDialogue(prefix, expectedOut) != 0) {
      std::abort();
    }
    things::FailingInput inputBuffer(std::string(text, size), failAt, piece);
    std::istream in(&inputBuffer);
    TailOutput outputBuffer;
    std::ostream out(&outputBuffer);
    const int status = things::runDialogue(in, out);
    if (status != (prefixBuffer.reachedEnd() ? 1 : 0) ||
        outputBuffer.length() != expected.length() ||
        outputBuffer.hash() != expected.hash()) {
      std::abort();
    }
  }
  return 0;
}
