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
// The console scans its input where it lies, in the blocks its InputSource
// receives, and writes its output straight into the room its OutputSink
// gives it. The sources and sinks here serve any standard stream
// (StreamInput, StreamOutput), a stream buffer that lends the console its
// own buffers (InPlaceInput, InPlaceOutput), and the C streams (CFileInput,
// CFileOutput).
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
#include <cstdio>
#include <cstring>
#include <ios>
#include <istream>
#include <ostream>
#include <streambuf>

namespace things {

// The longest number text a read takes: sign, base prefix and digits.
constexpr std::size_t kMaxNumberLength = 15;

// Input is received in blocks of at most this many characters.
constexpr std::size_t kInputBlockSize = std::size_t{64} * 1024;
// Output is handed on at every flush, or earlier when this much is pending.
constexpr std::size_t kOutputBufferSize = 4096;
// Words and runs of white space longer than a few characters are scanned
// this many characters at a time.
constexpr std::size_t kScanChunkSize = 256;

enum class [[nodiscard]] ReadResult{
    kOk,          // the value or word was stored
    kNotANumber,  // the next token does not start with a number
    kTooLong,     // the word did not fit its buffer
    kEndOfInput,  // only white space, or nothing, was left in the input
};

// Characters received, [first, last).
struct InputBlock {
  const char* first = nullptr;
  const char* last = nullptr;
};

// Room to write characters into, [first, last).
struct OutputRoom {
  char* first = nullptr;
  char* last = nullptr;
};

// Where a console's input comes from.
class InputSource {
 public:
  // Waits until input has arrived and returns what has, without waiting for
  // more: at least one character, or none at the end of the input or after
  // a read error, after which it is not called again. The block it returned
  // before counts as consumed from then on.
  virtual InputBlock receive() = 0;
  // True once reading has failed, rather than come to the end.
  virtual bool failed() const = 0;
  // Called once, when the dialogue is over: the last `count` characters
  // received were not consumed. A seekable input is positioned before
  // them, so that whoever reads it next starts there.
  virtual void leaveUnconsumed(std::size_t count) = 0;

 protected:
  ~InputSource() = default;
};

// Where a console's output goes.
class OutputSink {
 public:
  // Passes on what was written into the room last returned, up to `end`
  // (nullptr before the first room), and flushes the stream too when
  // `flush` is true. Returns the room for what comes next, at least one
  // character; none once the output has failed, after which it is not
  // called again.
  virtual OutputRoom passOn(char* end, bool flush) = 0;

 protected:
  ~OutputSink() = default;
};

// Whether each byte is white space.
constexpr struct WhiteSpaceTable {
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
  // Both must outlive the console.
  Console(InputSource& input, OutputSink& output)
      : input_(input), output_(output) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes a terminated text. Inline, so that the length of a literal is
  // known when compiled.
  void write(const char* text) { put(text, std::strlen(text)); }
  // Writes the terminated text held in the array `text`, such as a name.
  // When there is room for the whole array it is copied at once, which is
  // quicker for a short text than a copy that looks for the end first, and
  // only the characters before the terminator count as written.
  template <std::size_t N>
  void writeHeld(const char (&text)[N]) {
    std::size_t length = 0;
    while (length < N - 1 && text[length] != '\0') {
      ++length;
    }
    if (static_cast<std::size_t>(outEnd_ - outNext_) >= N) {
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
  // Writes a newline and flushes.
  void endLine();
  // Hands the pending output on and flushes it.
  void flush() {
    if (!outputFailed_) {
      takeRoom(output_.passOn(outNext_, true));
    }
  }

  // True once a read has found the input at its end, or failed. The
  // dialogue stops asking questions from then on.
  bool inputEnded() const { return inputEnded_; }
  // True once reading the input has failed.
  bool inputFailed() const { return input_.failed(); }
  // True once a write or flush has failed.
  bool outputFailed() const { return outputFailed_; }

  // Ends the console's use of its input: a seekable input is left just
  // past the last character the readers consumed, also when they found
  // its end. Nothing is left after a read error or a failed output.
  void leaveUnconsumedInput();

  // True where the scans of long runs have a vector form, which the console
  // uses unless told otherwise.
  static const bool kHasVectorScans;
  // For tests only: scans long runs with the portable loops when `on` is
  // false, as on targets without the vector form.
  void useVectorScansForTesting(bool on) {
    vectorScans_ = on && kHasVectorScans;
  }

  // For tests only: how many characters of the input the readers have
  // consumed, or the console has dropped because the output failed.
  std::uint64_t inputConsumedForTesting() const {
    return received_ - unconsumedSize();
  }

 private:
  // The free readers below are the dialogue's interface; each is one of
  // these members.
  friend ReadResult readNumber(Console& console, std::int32_t& value);
  friend ReadResult readWord(Console& console, char* word, std::size_t size);
  friend void skipRestOfLine(Console& console);

  ReadResult takeNumber(std::int32_t& value);
  ReadResult takeWord(char* word, std::size_t size);
  void skipLine();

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
  // Moves on to the input after the current piece, which must all have
  // been consumed. Returns false, and never asks the source again, when
  // nothing more can be read.
  // REQUIRES: next_ == end_
  [[nodiscard]] bool refill();
  // Makes the unconsumed input start with at least `count` characters in
  // one piece, or with all that is left when the input ends first, by
  // gathering them into carry_.
  // REQUIRES: count <= kMaxNumberLength
  void gather(std::size_t count);
  // Takes the next block from the source.
  [[nodiscard]] bool receive(InputBlock& block);
  // Unconsumed characters received from the source.
  std::size_t unconsumedSize() const {
    return static_cast<std::size_t>((end_ - next_) + (restEnd_ - restNext_));
  }

  // Consumes the input up to `position`.
  // REQUIRES: next_ <= position <= end_
  void consumeTo(const char* position) {
    assert(position >= next_ && position <= end_);
    next_ = position;
  }

  // writeNumber() for any value.
  void writeAnyNumber(std::int32_t value);

  // Appends `size` characters to the pending output.
  void put(const char* text, std::size_t size) {
    if (size <= static_cast<std::size_t>(outEnd_ - outNext_)) {
      // Before the first room there is none to copy into, not even nothing.
      if (size != 0) {
        std::memcpy(outNext_, text, size);
        outNext_ += size;
      }
    } else {
      putLong(text, size);
    }
    assert(outNext_ <= outEnd_);
  }
  // Appends a text for which the room is too small, passing on the pending
  // output whenever the room is full.
  void putLong(const char* text, std::size_t size);
  // Makes `room` the room to write into, or notes that the output failed
  // when it is empty.
  void takeRoom(OutputRoom room) {
    outNext_ = room.first;
    outEnd_ = room.last;
    if (room.first == room.last) {
      stopAfterOutputFailure();
    }
  }
  // The input counts as ended: what was taken of it is dropped and the
  // source is never asked again.
  void stopAfterOutputFailure();

  // The small fields come first, together, and the buffers after them, so
  // that the state every read and write touches lies within 64 bytes.
  InputSource& input_;
  OutputSink& output_;

  // The unconsumed input is [next_, end_), then [restNext_, restEnd_):
  // either a block of the source's and nothing, or the characters gathered
  // into carry_ and the rest of the block they were taken from.
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  const char* restNext_ = nullptr;
  const char* restEnd_ = nullptr;
  // Characters received from the source in all.
  std::uint64_t received_ = 0;
  // The room to write into is [outNext_, outEnd_).
  char* outNext_ = nullptr;
  char* outEnd_ = nullptr;
  // The source has ended or failed, or the output has failed: the source is
  // never asked again.
  bool readingStopped_ = false;
  bool inputEnded_ = false;
  bool outputFailed_ = false;
  // leaveUnconsumedInput() has been called.
  bool inputLeft_ = false;
  bool vectorScans_ = kHasVectorScans;

  char carry_[kMaxNumberLength];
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
ReadResult readNumber(Console& console, std::int32_t& value);

// Reads a word: flushes, skips white space, then consumes every character up
// to the next white space or the end of input. The white space after the
// word stays in the input.
//
// Returns kOk and stores the word, terminated, in `word`. Returns kTooLong
// when the word has `size` characters or more: the whole word is consumed
// all the same, and `word` holds an empty string. Returns kEndOfInput when
// nothing but white space was left, and `word` holds an empty string.
// REQUIRES: size >= 1
ReadResult readWord(Console& console, char* word, std::size_t size);

// Consumes the rest of the current line, its newline included, or the rest
// of the input when no newline follows. It may find the input at its end,
// but never notes that: inputEnded() stays as it was, and the next read
// finds the end.
void skipRestOfLine(Console& console);

// Input from any input stream, copied into a block of its own. The stream
// must outlive it; its exceptions are turned off, so that every failure
// shows in its state instead.
class StreamInput final : public InputSource {
 public:
  explicit StreamInput(std::istream& in);
  InputBlock receive() override;
  bool failed() const override { return failed_; }
  void leaveUnconsumed(std::size_t count) override;

 private:
  std::istream& in_;
  bool failed_ = false;
  char block_[kInputBlockSize];
};

// Output to any output stream, through a buffer of its own. The stream must
// outlive it; its exceptions are turned off, so that every failure shows in
// its state instead.
class StreamOutput final : public OutputSink {
 public:
  explicit StreamOutput(std::ostream& out);
  OutputRoom passOn(char* end, bool flush) override;

 private:
  std::ostream& out_;
  char buffer_[kOutputBufferSize];
};

namespace internal {
// Moves a seekable stream `count` characters back from where it is, whatever
// state it was left in; a stream that cannot seek stays as it is.
inline void seekBack(std::istream& in, std::size_t count) {
  in.clear();
  const std::istream::pos_type end = in.tellg();
  if (end != std::istream::pos_type(-1)) {
    in.seekg(end - static_cast<std::istream::off_type>(count));
  }
}

// The streams of a StreamConsole, constructed before its console.
struct StreamPorts {
  StreamPorts(std::istream& in, std::ostream& out) : input(in), output(out) {}
  StreamInput input;
  StreamOutput output;
};
}  // namespace internal

// A console on a pair of standard streams, with the buffers it needs, which
// make it large.
class StreamConsole : private internal::StreamPorts, public Console {
 public:
  StreamConsole(std::istream& in, std::ostream& out)
      : StreamPorts(in, out), Console(input, output) {}
};

// A stream buffer of type Buffer that lends the console its get area: the
// console scans the characters each read brought where they lie, and only
// a number cut by the end of a block is copied. A read goes through an
// input stream, whose layer turns any failure of the buffer, exceptions
// included, into its state; so a read error never loses the characters
// before it.
template <typename Buffer>
class InPlaceInput final : public InputSource, public Buffer {
 public:
  using Buffer::Buffer;

  InputBlock receive() override {
    consumeGetArea();
    if (std::istream::traits_type::eq_int_type(
            stream_.peek(), std::istream::traits_type::eof())) {
      failed_ = stream_.bad() || !stream_.eof();
      return {};
    }
    if (this->gptr() == this->egptr()) {
      // A buffer without a get area has its waiting character all the same.
      if (!stream_.get(single_)) {
        failed_ = true;
        return {};
      }
      return {&single_, &single_ + 1};
    }
    lent_ = true;
    return {this->gptr(), this->egptr()};
  }

  bool failed() const override { return failed_; }

  void leaveUnconsumed(std::size_t count) override {
    consumeGetArea();
    internal::seekBack(stream_, count);
  }

 private:
  // Everything of the get area handed to the console counts as consumed.
  void consumeGetArea() {
    if (lent_) {
      this->setg(this->eback(), this->egptr(), this->egptr());
      lent_ = false;
    }
  }

  std::istream stream_{this};
  bool failed_ = false;
  // The console has the get area.
  bool lent_ = false;
  char single_ = '\0';
};

// A stream buffer of type Buffer that lends the console its put area: the
// console writes into it directly, and each flush, or a full area, is one
// call of the buffer's overflow(eof), which hands over what is pending (all
// that a file buffer's sync() does) and makes a put area when there is
// none. The buffer must report a failure by its result, as a library's
// file buffer does for char, rather than by an exception. Its pointers are
// read back after every call, so that a buffer that keeps them otherwise
// fails the output rather than writes it wrongly.
template <typename Buffer>
class InPlaceOutput final : public OutputSink, public Buffer {
 public:
  using Buffer::Buffer;

  OutputRoom passOn(char* end, bool /*flush*/) override {
    using Traits = std::streambuf::traits_type;
    if (end != nullptr) {
      assert(end >= this->pptr() && end <= this->epptr());
      this->pbump(static_cast<int>(end - this->pptr()));
    }
    if (Traits::eq_int_type(this->overflow(Traits::eof()), Traits::eof()) ||
        this->pptr() == this->epptr()) {
      // Nothing more is written, the failed text included: a buffer that
      // kept it would try again when it is destroyed.
      this->setp(this->pbase(), this->epptr());
      return {};
    }
    return {this->pptr(), this->epptr()};
  }
};

// Input from a C stream, such as stdin. A read brings one character, since
// no standard C call takes what has arrived without waiting for more. An
// interrupted read is made again.
class CFileInput final : public InputSource {
 public:
  explicit CFileInput(std::FILE* file) : file_(file) {}
  InputBlock receive() override;
  bool failed() const override { return failed_; }
  void leaveUnconsumed(std::size_t count) override;

 private:
  std::FILE* file_;
  bool failed_ = false;
  char single_ = '\0';
};

// Output to a C stream, such as stdout, through a buffer of its own. The
// stream should be unbuffered, so that each flush is one write of the
// system, and a failed write says how much of it was written. An
// interrupted write is made again from where it stopped.
class CFileOutput final : public OutputSink {
 public:
  explicit CFileOutput(std::FILE* file) : file_(file) {}
  OutputRoom passOn(char* end, bool flush) override;

 private:
  std::FILE* file_;
  char buffer_[kOutputBufferSize];
};

}  // namespace things

#endif  // THINGS_CONSOLE_READING_H_
