// SPDX-License-Identifier: MIT
// Stream buffers for driving the dialogue with input or output that fails,
// shared by the unit tests and the fuzzer.

#ifndef THINGS_TESTS_FAILING_STREAMS_H_
#define THINGS_TESTS_FAILING_STREAMS_H_

#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>

namespace things {

// An unbuffered output that takes the first `capacity` characters and then
// fails, the way a full disk does.
class FailingOutput : public std::streambuf {
 public:
  explicit FailingOutput(std::size_t capacity) : capacity_(capacity) {}
  const std::string& written() const { return written_; }
  bool failed() const { return failed_; }

 protected:
  int overflow(int c) override {
    if (written_.size() >= capacity_ || c == traits_type::eof()) {
      failed_ = true;
      return traits_type::eof();
    }
    written_ += static_cast<char>(c);
    return c;
  }

 private:
  std::size_t capacity_;
  std::string written_;
  bool failed_ = false;
};

// Input handed out a character at a time, counting the characters taken
// once `output`, if given, has failed, and noting whether its reader asked
// for more once all of it was taken.
class WatchedInput : public std::streambuf {
 public:
  WatchedInput(const char* data, std::size_t size, const FailingOutput* output)
      : data_(data), size_(size), output_(output) {}
  int takenAfterFailure() const { return takenAfterFailure_; }
  bool reachedEnd() const { return reachedEnd_; }

 protected:
  int underflow() override {
    if (next_ < size_) {
      return traits_type::to_int_type(data_[next_]);
    }
    reachedEnd_ = true;
    return traits_type::eof();
  }
  int uflow() override {
    const int c = underflow();
    if (c != traits_type::eof()) {
      ++next_;
      if (output_ != nullptr && output_->failed()) {
        ++takenAfterFailure_;
      }
    }
    return c;
  }

 private:
  const char* data_;
  std::size_t size_;
  const FailingOutput* output_;
  std::size_t next_ = 0;
  int takenAfterFailure_ = 0;
  bool reachedEnd_ = false;
};

// Input that delivers the first `failAt` characters of `data` and then
// fails, the way a read error does: its stream is left bad, not at its end.
// With `failAt` npos it delivers all of `data` and then ends. The
// characters come in pieces of at most `piece`, as a terminal delivers
// what has been typed, and the buffer never tells in advance how many have
// arrived.
class FailingInput : public std::streambuf {
 public:
  FailingInput(const std::string& data, std::size_t failAt,
               std::size_t piece = std::string::npos)
      : data_(data, 0, failAt),
        piece_(piece == 0 ? 1 : piece),
        fails_(failAt != std::string::npos) {}

 protected:
  int underflow() override {
    if (gptr() != egptr()) {
      return traits_type::to_int_type(*gptr());
    }
    if (next_ >= data_.size() && !fails_) {
      return traits_type::eof();
    }
    if (next_ >= data_.size()) {
      // A file buffer reports a failed read this way; the stream layer
      // turns it into the stream's bad state.
      throw std::ios_base::failure("read error");
    }
    const std::size_t count =
        data_.size() - next_ < piece_ ? data_.size() - next_ : piece_;
    char* first = &data_[next_];
    setg(first, first, first + count);
    next_ += count;
    return traits_type::to_int_type(*first);
  }

 private:
  std::string data_;
  std::size_t piece_;
  bool fails_;
  std::size_t next_ = 0;
};

}  // namespace things

#endif  // THINGS_TESTS_FAILING_STREAMS_H_
