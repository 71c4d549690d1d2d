// SPDX-License-Identifier: MIT
// Console reading and writing for the things program.
//
// A Console joins the program's input and output streams. All output goes
// through it, and every read flushes pending output first, so the prompt
// written before a read is visible while the program waits for the answer.
//
// Input is read token by token. A read consumes leading white space and the
// characters of its token, nothing more: the rest of a line stays in the
// stream for the next read, so several answers may be typed on one line.
// White space is exactly the space, tab, newline, vertical tab, form feed and
// carriage return, whatever the locale says.
//
// A read error on the input (a closed descriptor, a directory, a terminal
// that has hung up) counts as the end of the input at that point; the
// console remembers that the input failed.
//
// When the output fails (a full disk, a pipe whose reader has gone), the
// console writes nothing more and reads no further: from then on the input
// looks ended, so the dialogue winds up at once.
//
// Nothing here allocates memory or throws.

#ifndef THINGS_CONSOLE_READING_H_
#define THINGS_CONSOLE_READING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <ostream>

namespace things {

// The longest number text a read takes: sign, base prefix and digits.
constexpr int kMaxNumberLength = 15;

enum class ReadResult {
  kOk,          // the value or word was stored
  kNotANumber,  // the next token does not start with a number
  kTooLong,     // the word did not fit its buffer
  kEndOfInput,  // only white space, or nothing, was left in the input
};

class Console {
 public:
  // Input is taken from the stream in blocks of at most this many bytes.
  static constexpr std::size_t kInputBlockSize = std::size_t{64} * 1024;
  // Output is handed to the stream at every flush, or earlier when this
  // many bytes are pending.
  static constexpr std::size_t kOutputBufferSize = 4096;

  // Both streams must outlive the console. The console turns off their
  // exceptions, so that every failure shows in the stream state instead.
  Console(std::istream& in, std::ostream& out);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes a terminated text. Inline, so that the length of a literal is
  // known when compiled.
  void write(const char* text) { put(text, std::strlen(text)); }
  // Writes value in plain decimal, with a leading "-" when negative.
  void writeNumber(std::int32_t value);
  // Writes a newline and flushes.
  void endLine();
  // Hands the pending output to the output stream and flushes it.
  void flush();

  // True once a read has found the input at its end, or failed. The
  // dialogue stops asking questions from then on.
  bool inputEnded() const { return inputEnded_; }
  // True once reading the input stream has failed.
  bool inputFailed() const { return inputFailed_; }
  // True once a write or flush has failed.
  bool outputFailed() const { return outputFailed_; }
  // For tests only: how many characters of the input the readers have
  // consumed, or the console has dropped because the output failed.
  std::uint64_t inputConsumedForTesting() const {
    return taken_ - (end_ - next_);
  }

 private:
  // The free readers below are the dialogue's interface; each is one of
  // these members.
  friend ReadResult readNumber(Console& console, std::int32_t& value);
  friend ReadResult readWord(Console& console, char* word, std::size_t size);
  friend void skipRestOfLine(Console& console);

  [[nodiscard]] ReadResult takeNumber(std::int32_t& value);
  [[nodiscard]] ReadResult takeWord(char* word, std::size_t size);
  void skipLine();

  // Consumes white space. Returns false, and notes the end of the input,
  // when no other character follows.
  [[nodiscard]] bool skipWhiteSpace();
  // Takes more input into the block after the unconsumed characters.
  // Returns false, and never asks the stream again, when nothing more
  // can be read.
  // REQUIRES: fewer than kMaxNumberLength characters are unconsumed
  [[nodiscard]] bool refill();
  // Takes into `into` at most `room` characters that the stream has,
  // waiting only when it has none yet. Returns 0 at the end of the stream
  // or on a read error.
  // REQUIRES: room >= 1
  [[nodiscard]] std::size_t receive(char* into, std::size_t room);

  // The unconsumed input, block_[next_, end_).
  const char* unconsumed() const { return block_ + next_; }
  const char* unconsumedEnd() const { return block_ + end_; }
  std::size_t unconsumedSize() const { return end_ - next_; }
  // Consumes the input up to `position`.
  // REQUIRES: unconsumed() <= position <= unconsumedEnd()
  void consumeTo(const char* position);

  // Appends `size` characters to the pending output. Inline, so that a
  // short text of known length is copied without a call; a longer one is
  // copied by the library's memcpy, which is quicker at that than the
  // instructions a compiler puts in line.
  void put(const char* text, std::size_t size) {
    if (size <= kInlineCopySize && size <= kOutputBufferSize - pendingSize_) {
      std::memcpy(pending_ + pendingSize_, text, size);
      pendingSize_ += size;
    } else {
      putLong(text, size);
    }
  }
  static constexpr std::size_t kInlineCopySize = 64;
  // Appends a text of any length, handing the buffer over whenever it is
  // full.
  void putLong(const char* text, std::size_t size);
  // Writes the pending output to the stream, without flushing it.
  void handOver();
  // Notes a failure of the output stream, if it has failed.
  void checkOutput();

  // The small fields come first, together, and the buffers after them, so
  // that the state every read and write touches lies within 64 bytes.
  std::istream& in_;
  std::ostream& out_;

  // block_[next_, end_) is input taken from `in_` but not yet consumed.
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  // Characters taken from `in_` in all.
  std::uint64_t taken_ = 0;
  // pending_[0, pendingSize_) is output not yet handed to `out_`.
  std::size_t pendingSize_ = 0;
  // `in_` has ended or failed, or the output has failed: `in_` is never
  // asked again.
  bool readingStopped_ = false;
  bool inputEnded_ = false;
  bool inputFailed_ = false;
  bool outputFailed_ = false;

  char pending_[kOutputBufferSize];
  char block_[kInputBlockSize];
};

// Reads a whole number: flushes, skips white space, then scans at most
// kMaxNumberLength characters: an optional "+" or "-", then digits of the
// base. A leading "0x" or "0X" makes the number hexadecimal, any other
// leading "0" makes it octal; otherwise it is decimal. The scan ends at the
// first character that is not a digit of the base, which stays in the input.
// Values beyond the 32-bit range are clamped to its nearest end.
//
// Returns kOk and stores the number in `value`. Returns kNotANumber when no
// digit was found; the characters of the scan then stay in the input, only
// the white space before them is consumed. Returns kEndOfInput when nothing
// but white space was left. On failure `value` is unchanged.
[[nodiscard]] ReadResult readNumber(Console& console, std::int32_t& value);

// Reads a word: flushes, skips white space, then consumes every character up
// to the next white space or the end of input. The white space after the
// word stays in the input.
//
// Returns kOk and stores the word, terminated, in `word`. Returns kTooLong
// when the word has `size` characters or more: the whole word is consumed
// all the same, and `word` holds an empty string. Returns kEndOfInput when
// nothing but white space was left, and `word` holds an empty string.
// REQUIRES: size >= 1
[[nodiscard]] ReadResult readWord(Console& console, char* word,
                                  std::size_t size);

// Consumes the rest of the current line, its newline included, or the rest
// of the input when no newline follows.
void skipRestOfLine(Console& console);

}  // namespace things

#endif  // THINGS_CONSOLE_READING_H_
