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
// When the output fails (a full disk, a pipe whose reader has gone), the
// console writes nothing more and reads no further: from then on the input
// looks ended, so the dialogue winds up at once.
//
// Nothing here allocates memory or throws.

#ifndef THINGS_CONSOLE_READING_H_
#define THINGS_CONSOLE_READING_H_

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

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
  // Value returned by peek() when the input has no more characters, or the
  // output has failed.
  static constexpr int kEnd = -1;

  Console(std::istream& in, std::ostream& out);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Output.
  void write(const char* text);
  // Writes value in plain decimal, with a leading "-" when negative.
  void writeNumber(std::int32_t value);
  // Writes a newline and flushes.
  void endLine();
  void flush();

  // Input cursor, for the readers below.
  // Returns the character `offset` places ahead of the cursor as a value
  // from 0 to 255, or kEnd when the input ends before it or the output has
  // failed. Nothing is consumed.
  // REQUIRES: 0 <= offset < kMaxNumberLength
  int peek(int offset = 0);
  // Consumes `count` characters.
  // REQUIRES: peek(count - 1) != kEnd
  void advance(int count = 1);

  // True once a read has found the input at its end. The dialogue stops
  // asking questions from then on.
  bool inputEnded() const { return inputEnded_; }
  void noteInputEnded() { inputEnded_ = true; }

  // True once a write or flush has failed.
  bool outputFailed() const { return outputFailed_; }

 private:
  // Writes `size` characters unless the output has already failed.
  void put(const char* text, std::streamsize size);
  // Notes a failure of the output stream, if it has failed.
  void checkOutput();

  std::streambuf* in_;
  std::ostream& out_;
  // Characters taken from `in_` but not yet consumed: the lookahead that
  // lets a failed number read leave every character of its scan in place.
  char ahead_[kMaxNumberLength];
  int aheadStart_ = 0;
  int aheadCount_ = 0;
  // `in_` has reported its end, there is no `in_`, or the output has failed;
  // `in_` is never asked again.
  bool streamEnded_;
  bool inputEnded_ = false;
  bool outputFailed_ = false;
};

// Reads a whole number: skips white space, then scans at most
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
ReadResult readNumber(Console& console, std::int32_t& value);

// Reads a word: skips white space, then consumes every character up to the
// next white space or the end of input. The white space after the word stays
// in the input.
//
// Returns kOk and stores the word, terminated, in `word`. Returns kTooLong
// when the word has `size` characters or more: the whole word is consumed
// all the same, and `word` holds an empty string. Returns kEndOfInput when
// nothing but white space was left, and `word` holds an empty string.
// REQUIRES: size >= 1
ReadResult readWord(Console& console, char* word, std::size_t size);

// Consumes the rest of the current line, its newline included, or the rest
// of the input when no newline follows.
void skipRestOfLine(Console& console);

#endif  // THINGS_CONSOLE_READING_H_
