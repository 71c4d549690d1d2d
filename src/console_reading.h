// SPDX-License-Identifier: MIT
// Console reading and writing for the things program.
//
// A Console joins the program's input and output. All output goes through
// it, and every read flushes pending output first, so the prompt written
// before a read is visible while the program waits for the answer.
//
// Input is read token by token. A read consumes leading white space and the
// characters of its token, nothing more: the rest of a line stays in the
// input for the next read, so several answers may be typed on one line.
// White space is exactly the space, tab, newline, vertical tab, form feed and
// carriage return, whatever the locale says.
//
// The console owns its input and output buffers and reaches the outside
// through a Channel: the program's is the SystemChannel, on standard input
// and output.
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

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace things {

// The longest number text a read takes: sign, base prefix and digits.
constexpr std::size_t kMaxNumberLength = 15;
// Each read of the input asks for this many characters, into a buffer
// that starts at a multiple of kReadAlignment: an input opened for direct
// transfers, which skip the system's cache (O_DIRECT), is read only into
// memory aligned to its device's blocks, and 4096 bytes is the most a disk
// block commonly takes.
constexpr std::size_t kInputBlockSize = std::size_t{64} * 1024;
constexpr std::size_t kReadAlignment = 4096;
// Output is handed on at every flush, or earlier when the buffer is full.
constexpr std::size_t kOutputBufferSize = 4096;

enum class [[nodiscard]] ReadResult{
    kOk,          // the value or word was stored
    kNotANumber,  // the next token does not start with a number
    kTooLong,     // the word did not fit its buffer
    kEndOfInput,  // only white space, or nothing, was left in the input
};

// Where a console's input comes from and its output goes.
class Channel {
 public:
  // Waits until input has arrived, then moves what has into `buffer`, at
  // most `size` characters, without waiting for more. Returns how many:
  // 0 at the end of the input or after a read error.
  // REQUIRES: size > 0
  virtual std::size_t read(char* buffer, std::size_t size) = 0;
  // True once a read has failed, rather than found the end of the input.
  virtual bool readFailed() const = 0;
  // Writes `size` characters, then pushes out everything written when
  // `flush` is true. Returns false once the output has failed.
  virtual bool write(const char* text, std::size_t size, bool flush) = 0;
  // Moves a seekable input back by the last `count` characters read, so
  // that whoever reads it next starts there; any other input stays as it
  // is. Called once, when the console is done with its input, even with
  // `count` 0: a channel may have taken more of the input than it handed
  // over.
  virtual void unread(std::size_t count) = 0;

 protected:
  ~Channel() = default;
};

// Standard input and output, through the system's own calls on their
// descriptors. An interrupted call is made again, and a short write goes
// on from where it stopped.
class SystemChannel final : public Channel {
 public:
  std::size_t read(char* buffer, std::size_t size) override;
  bool readFailed() const override { return readFailed_; }
  bool write(const char* text, std::size_t size, bool flush) override;
  void unread(std::size_t count) override;

 private:
  bool readFailed_ = false;
#ifdef _WIN32
  // Windows' C library reads in text mode, where a CR LF pair becomes one
  // newline and a Ctrl-Z ends the input, though the read has taken the
  // file beyond it: the characters it hands over are not the file's bytes,
  // and where the consumed ones end in the file is lost. So an input that
  // is not a character device (a console, NUL, a serial port) is read as
  // bytes, chosen at the first read, and the channel itself ends it at a
  // Ctrl-Z; a CR is white space, so that CR LF ends a line as LF does. A
  // character device is left in text mode, where at a console Ctrl-Z then
  // Enter ends the input.
  bool modeChosen_ = false;
  bool endsAtCtrlZ_ = false;
  bool metCtrlZ_ = false;
  // The bytes the read that met the Ctrl-Z took from it on.
  std::size_t pastCtrlZ_ = 0;
#endif
};

// Whether each byte is white space.
inline constexpr struct WhiteSpaceTable {
  bool is[256] = {};
  constexpr WhiteSpaceTable() {
    for (int c = '\t'; c <= '\r'; ++c) {
      is[c] = true;
    }
    is[static_cast<unsigned char>(' ')] = true;
  }
} kWhiteSpace;

// True for the space, tab, newline, vertical tab, form feed and carriage
// return, whatever the locale says.
constexpr bool isWhiteSpace(char c) {
  return kWhiteSpace.is[static_cast<unsigned char>(c)];
}
static_assert('\n' - '\t' == 1 && '\v' - '\t' == 2 && '\f' - '\t' == 3 &&
                  '\r' - '\t' == 4,
              "the white space control characters must be consecutive");

class Console {
 public:
  // The channel must outlive the console. The console's buffers make it
  // large; the program keeps its console in static storage.
  explicit Console(Channel& channel) : channel_(channel) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Reads a whole number: flushes, skips white space, then scans at most
  // kMaxNumberLength characters: an optional "+" or "-", then digits of the
  // base. A leading "0x" or "0X" makes the number hexadecimal, any other
  // leading "0" makes it octal; otherwise it is decimal. The scan ends at
  // the first character that is not a digit of the base, which stays in the
  // input. Values beyond the 32-bit range are clamped to its nearest end.
  //
  // Returns kOk and stores the number in `value`. Returns kNotANumber when
  // no digit was found; the characters of the scan then stay in the input,
  // only the white space before them is consumed. Returns kEndOfInput when
  // nothing but white space was left. On failure `value` is unchanged.
  ReadResult readNumber(std::int32_t& value);

  // Reads a word: flushes, skips white space, then consumes every character
  // up to the next white space or the end of input. The white space after
  // the word stays in the input.
  //
  // Returns kOk and stores the word, terminated, in `word`. Returns
  // kTooLong when the word has `size` characters or more: the whole word is
  // consumed all the same, and `word` holds an empty string. Returns
  // kEndOfInput when nothing but white space was left, and `word` holds an
  // empty string.
  // REQUIRES: size >= 1
  ReadResult readWord(char* word, std::size_t size);

  // Consumes the rest of the current line, its newline included, or the
  // rest of the input when no newline follows. It may find the input at its
  // end, but never notes that: inputEnded() stays as it was, and the next
  // read finds the end.
  void skipRestOfLine();

  // Writes a terminated text. Inline, so that the length of a literal is
  // known when compiled.
  void write(const char* text) { put(text, std::strlen(text)); }
  // Writes the terminated text held in the array `text`, such as a name.
  // When there is room for the whole array, all of it is copied: a copy of
  // a size known when compiled, which takes a few moves, where one of the
  // text's own length would be a call. Only the characters before the
  // terminator count as written.
  template <std::size_t N>
  void writeHeld(const char (&text)[N]) {
    std::size_t length = 0;
    while (length < N - 1 && text[length] != '\0') {
      ++length;
    }
    if (static_cast<std::size_t>(outEnd_ - outNext_) >= N) {
      assert(outNext_ + N <= output_ + kOutputBufferSize);
      std::memcpy(outNext_, text, N);
      outNext_ += length;
    } else {
      put(text, length);
    }
  }
  // Writes value in plain decimal, with a leading "-" when negative.
  // Inline for the small numbers most are, which need no call.
  void writeNumber(std::int32_t value) {
    constexpr std::int32_t kSmall = 100;
    if (value >= 0 && value < kSmall && outEnd_ - outNext_ >= 2) {
      char* next = outNext_;
      if (value >= 10) {
        *next++ = static_cast<char>('0' + value / 10);
      }
      *next++ = static_cast<char>('0' + value % 10);
      outNext_ = next;
      return;
    }
    writeAnyNumber(value);
  }
  // Writes a newline and flushes. Inline, as write() is, so that the
  // newline is a single store: out of line, beside putLong(), clang++ made
  // put() a function of its own, which copied the one character with a call
  // of memcpy.
  void endLine() {
    write("\n");
    flush();
  }
  // Hands the pending output on and flushes it.
  void flush() {
    if (outNext_ != output_) {
      passOn(true);
    }
  }

  // True once a read has found the input at its end, or failed. The
  // dialogue stops asking questions from then on.
  bool inputEnded() const { return inputEnded_; }
  // True once reading the input has failed.
  bool inputFailed() const { return channel_.readFailed(); }
  // True once a write or flush has failed.
  bool outputFailed() const { return outputFailed_; }

  // Ends the console's use of its input: a seekable input is left just
  // past the last character the readers consumed, also when they found
  // its end. Nothing is left after a read error or a failed output.
  void leaveUnconsumedInput();

 private:
  // Consumes white space. Returns false, and notes the end of the input,
  // when no other character follows. Inline, since most tokens follow a
  // single separator, or none.
  [[nodiscard]] bool skipWhiteSpace() {
    if (next_ != end_ && !isWhiteSpace(*next_)) {
      return true;
    }
    if (end_ - next_ >= 2 && !isWhiteSpace(next_[1])) {
      ++next_;
      return true;
    }
    return skipLongWhiteSpace();
  }
  [[nodiscard]] bool skipLongWhiteSpace();
  // Reads what has arrived of the input after the unconsumed characters,
  // which move to just before the block first. Returns false, and
  // never reads again, when nothing more can be read.
  // REQUIRES: end_ - next_ <= kMaxNumberLength
  [[nodiscard]] bool readMore();

  // writeNumber() for any value.
  void writeAnyNumber(std::int32_t value);
  // Appends `size` characters to the pending output.
  void put(const char* text, std::size_t size) {
    if (size <= static_cast<std::size_t>(outEnd_ - outNext_)) {
      std::memcpy(outNext_, text, size);
      outNext_ += size;
    } else {
      putLong(text, size);
    }
    assert(outNext_ <= outEnd_ && outEnd_ <= output_ + kOutputBufferSize);
  }
  // Appends a text for which the room is too small, passing on the pending
  // output whenever the buffer is full.
  void putLong(const char* text, std::size_t size);
  // Hands the pending output to the channel, which flushes it when `flush`
  // is true. After a failure the console writes and reads nothing more:
  // the buffer has no room from then on, and what was taken of the input
  // is dropped.
  void passOn(bool flush);

  // The small fields come first, together, and the buffers after them, so
  // that the state every read and write touches lies within 64 bytes.
  Channel& channel_;
  // The unconsumed input, [next_, end_), always one piece of input_.
  const char* next_ = input_;
  const char* end_ = input_;
  // The room to write into, [outNext_, outEnd_), the rest of output_.
  char* outNext_ = output_;
  char* outEnd_ = output_ + kOutputBufferSize;
  // The input has ended or failed, or the output has failed: the channel
  // is never read again.
  bool readingStopped_ = false;
  bool inputEnded_ = false;
  bool outputFailed_ = false;
  // leaveUnconsumedInput() has been called.
  bool inputLeft_ = false;

  // Room for a block read, at kReadAlignment, and before it for the few
  // characters of a number that the end of the last read cut.
  alignas(kReadAlignment) char input_[kReadAlignment + kInputBlockSize];
  char output_[kOutputBufferSize];
};

}  // namespace things

#endif  // THINGS_CONSOLE_READING_H_
