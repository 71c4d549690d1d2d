// SPDX-License-Identifier: MIT
// Coverage-guided fuzzing of the whole dialogue: the fuzzer's bytes are the
// program's input, and each run starts from a fresh table.
//
// Every input is run in these ways:
// - with output that always succeeds, handed over whole as a file's buffer
//   hands it over: the dialogue must end with status 0 and the farewell,
//   whatever the input; and a character at a time, which must give the
//   same output;
// - with output that fails partway, at a length picked from the input, the
//   input a character at a time: the dialogue must end with status 1,
//   having written exactly what fitted and read nothing more once the
//   output failed;
// - with input that fails at an offset picked from the input, arriving in
//   pieces of a size picked from the input, from one character to the
//   console's whole input block and more: the output must be exactly what
//   the input up to there gives when it ends, arriving a character at a
//   time, and the status 1 if the dialogue read as far as the failure, 0
//   if it had quit before.
//
// The console reads in blocks of 64 KiB; libFuzzer's inputs are 4 KiB at
// most unless told otherwise. So that numbers are also scanned across the end
// of a full block, an input with a run of 16 or more white space characters
// before a token has its first such run widened, with copies of its first
// character, until the token starts a few characters before the end of the
// first block; the length of the run says how few. Handed over whole, the
// widened input must give the same output as the input did, since any run
// of white space separates tokens alike; and it is the one that fails,
// past that token and in pieces of a block or more, compared with the
// input as it was up to the same place. The seed number_across_full_block
// is such an input. All the choices come from the input, so an input
// always runs the same way.
//
// A property that breaks is named on standard error, with what was seen,
// before the fuzzer aborts.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <istream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "console_reading.h"
#include "failing_streams.h"
#include "main_loop.h"
#include "stream_channel.h"

namespace {

constexpr char kFarewell[] = "\n\nThank you and goodbye\n";
constexpr std::size_t kFarewellLength = sizeof(kFarewell) - 1;
constexpr std::size_t kBlockSize = things::kInputBlockSize;
using things::kMaxNumberLength;

// Says which property of the dialogue broke and what was seen instead, on
// one line, and aborts, so that libFuzzer keeps the input.
[[noreturn]] void broke(const char* property, const std::string& seen) {
  std::cerr << "things_fuzzer: broken: " << property << "; seen: " << seen
            << '\n';
  std::abort();
}

std::string number(std::uint64_t value) { return std::to_string(value); }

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

  bool sameAs(const TailOutput& other) const {
    return length_ == other.length_ && hash_ == other.hash_;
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

// How the output `seen` of one run differs from the output `due` of
// another, for a report.
std::string differences(const char* run, const TailOutput& seen,
                        const char* other, const TailOutput& due) {
  return std::string(run) + " gave " + number(seen.length()) +
         " characters of output, " + other + " " + number(due.length()) +
         (seen.length() == due.length() ? std::string(", other ones")
                                        : std::string());
}

// Spreads the failure points over the whole output and input.
std::uint64_t hashBytes(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = kHashStart;
  for (std::size_t i = 0; i < size; ++i) {
    hash = hashByte(hash, data[i]);
  }
  return hash;
}

// The console's white space.
bool isWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// A run of white space at least this long, before a token, is widened.
constexpr std::size_t kWidenedRun = 16;

// The input with its first run of white space of kWidenedRun characters or
// more that a token follows widened, by copies of its first character put
// in front of it, until the token starts 1 to kMaxNumberLength characters
// before the end of the first input block: 1 for a run of kWidenedRun
// characters, one more for each character more, and round again.
struct Widened {
  Widened(const char* data, std::size_t size) {
    if (size + kMaxNumberLength >= kBlockSize) {
      return;
    }
    std::size_t runAt = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (!isWhiteSpace(data[i])) {
        runAt = i + 1;
      } else if (i + 1 - runAt >= kWidenedRun && i + 1 < size &&
                 !isWhiteSpace(data[i + 1])) {
        tokenAt = i + 1;
        break;
      }
    }
    if (tokenAt == 0) {
      return;
    }
    const std::size_t lead =
        1 + (tokenAt - runAt - kWidenedRun) % kMaxNumberLength;
    added = kBlockSize - lead - tokenAt;
    text.assign(data, size);
    text.insert(runAt, added, data[runAt]);
  }

  std::string text;         // empty when nothing was added
  std::size_t tokenAt = 0;  // in the input: the token after the run
  std::size_t added = 0;
};

// The size of the pieces the failing input arrives in: mostly a few
// characters, as a terminal delivers them, sometimes a whole block or
// everything at once; always one of the last two when `large`.
std::size_t pieceOf(std::uint64_t hash, bool large) {
  const std::uint64_t choice = large ? 8 + (hash >> 50) % 2 : (hash >> 50) % 10;
  if (choice < 8) {
    return static_cast<std::size_t>(1 + choice);
  }
  return choice == 8 ? kBlockSize : std::string::npos;
}

// Runs the dialogue on `text`, handed over whole, with output that works;
// returns its status.
int runWhole(const std::string& text, TailOutput& output) {
  std::istringstream in(text);
  std::ostream out(&output);
  return things::runDialogue(in, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const char* input = reinterpret_cast<const char*>(data);
  const std::uint64_t hash = hashBytes(data, size);
  const std::string text(input, size);
  TailOutput whole;
  {
    const int status = runWhole(text, whole);
    if (status != 0) {
      broke("with output that works, the status is 0",
            "status " + std::to_string(status));
    }
    if (!whole.endsWith(kFarewell, kFarewellLength)) {
      broke("with output that works, the output ends with the farewell",
            number(whole.length()) + " characters of output without it");
    }
  }
  {
    things::WatchedInput inputBuffer(input, size, nullptr);
    std::istream in(&inputBuffer);
    TailOutput output;
    std::ostream out(&output);
    const int status = things::runDialogue(in, out);
    if (status != 0 || !output.sameAs(whole)) {
      broke(
          "the output is the same whether the input arrives whole or a "
          "character at a time",
          "status " + std::to_string(status) + "; " +
              differences("a character at a time", output, "whole", whole));
    }
  }
  const Widened widened(input, size);
  if (widened.added > 0) {
    TailOutput output;
    const int status = runWhole(widened.text, output);
    if (status != 0 || !output.sameAs(whole)) {
      broke("more white space before a token changes nothing",
            "status " + std::to_string(status) + "; " +
                differences("widened", output, "as it was", whole) + "; " +
                number(widened.added) + " characters put in before offset " +
                number(widened.tokenAt));
    }
  }
  {
    // The table's construction always writes, so the output is never empty.
    const std::size_t capacity = hash % whole.length();
    things::FailingOutput outputBuffer(capacity);
    std::ostream out(&outputBuffer);
    things::WatchedInput inputBuffer(input, size, &outputBuffer);
    std::istream in(&inputBuffer);
    const int status = things::runDialogue(in, out);
    if (status != 1) {
      broke("with output that fails, the status is 1",
            "status " + std::to_string(status) + ", output failing after " +
                number(capacity) + " of " + number(whole.length()) +
                " characters");
    }
    if (outputBuffer.written().size() != capacity) {
      broke("with output that fails, exactly what fitted is written",
            number(outputBuffer.written().size()) + " characters written of " +
                number(capacity) + " that fit");
    }
    if (inputBuffer.takenAfterFailure() != 0) {
      broke("with output that fails, no input is read after the failure",
            std::to_string(inputBuffer.takenAfterFailure()) +
                " characters read after it");
    }
  }
  {
    // The input fails at `failAt` of the input, `failAt + added` of the
    // text it is given; a widened one past the token at the end of the
    // first block.
    const std::string& failing = widened.added > 0 ? widened.text : text;
    const std::size_t added = widened.added;
    const std::size_t from =
        added > 0 ? std::min(size, widened.tokenAt + kMaxNumberLength) : 0;
    const std::size_t failAt = from + (hash >> 20) % (size - from + 1);
    const std::size_t piece = pieceOf(hash, failing.size() > kBlockSize);
    things::WatchedInput prefixBuffer(input, failAt, nullptr);
    std::istream prefix(&prefixBuffer);
    TailOutput expected;
    std::ostream expectedOut(&expected);
    const int prefixStatus = things::runDialogue(prefix, expectedOut);
    if (prefixStatus != 0) {
      broke("with input that ends, the status is 0",
            "status " + std::to_string(prefixStatus) + " on " + number(failAt) +
                " characters");
    }
    things::FailingInput inputBuffer(failing, failAt + added, piece);
    std::istream in(&inputBuffer);
    TailOutput output;
    std::ostream out(&output);
    const int status = things::runDialogue(in, out);
    const std::string where =
        "read error after " + number(failAt + added) + " of " +
        number(failing.size()) + " characters, in pieces of " +
        (piece == std::string::npos ? std::string("all") : number(piece));
    const int due = prefixBuffer.reachedEnd() ? 1 : 0;
    if (status != due) {
      broke(
          "with input that fails, the status is 1 if the dialogue read as "
          "far as the failure, 0 if not",
          "status " + std::to_string(status) + " where " + std::to_string(due) +
              " was due; " + where);
    }
    if (!output.sameAs(expected)) {
      broke(
          "with input that fails, the output is what the input up to the "
          "failure gives when it ends",
          differences("failing", output, "ending there", expected) + "; " +
              where);
    }
  }
  return 0;
}
