// Coverage-guided fuzzing of the whole dialogue: the fuzzer's bytes are the
// program's input, and each run starts from a fresh table.
//
// Each input is run twice. First with output that always succeeds: the
// dialogue must end with status 0 and the farewell, whatever the input.
// Then with output that fails partway, at a length picked from the input:
// the dialogue must end with status 1, having written exactly what fitted
// and read nothing more once the output failed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <streambuf>

#include "failing_streams.h"
#include "main_loop.h"

namespace {

constexpr char kFarewell[] = "\n\nThank you and goodbye\n";
constexpr std::size_t kFarewellLength = sizeof(kFarewell) - 1;

// Takes any amount of output, counting it and keeping only its end, so the
// fuzzer's memory does not grow with the output.
class TailOutput : public std::streambuf {
 public:
  std::size_t length() const { return length_; }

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
    }
    return traits_type::not_eof(c);
  }

 private:
  static constexpr std::size_t kTailSize = 64;
  char tail_[kTailSize] = {};
  std::size_t length_ = 0;
};

// FNV-1a: spreads the failure point over the whole output.
std::size_t hashBytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ data[i]) * 1099511628211ULL;
  }
  return static_cast<std::size_t>(hash);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::size_t fullLength = 0;
  {
    things::WatchedInput inputBuffer(reinterpret_cast<const char*>(data), size,
                             nullptr);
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
    const std::size_t capacity = hashBytes(data, size) % fullLength;
    things::FailingOutput outputBuffer(capacity);
    std::ostream out(&outputBuffer);
    things::WatchedInput inputBuffer(reinterpret_cast<const char*>(data), size,
                             &outputBuffer);
    std::istream in(&inputBuffer);
    if (things::runDialogue(in, out) != 1 ||
        outputBuffer.written().size() != capacity ||
        inputBuffer.takenAfterFailure() != 0) {
      std::abort();
    }
  }
  return 0;
}
