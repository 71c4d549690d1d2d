// Stream buffers for driving the dialogue with output that fails, shared by
// the unit tests and the fuzzer.

#ifndef THINGS_TESTS_FAILING_STREAMS_H_
#define THINGS_TESTS_FAILING_STREAMS_H_

#include <cstddef>
#include <streambuf>
#include <string>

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
// once `output`, if given, has failed.
class WatchedInput : public std::streambuf {
 public:
  WatchedInput(const char* data, std::size_t size, const FailingOutput* output)
      : data_(data), size_(size), output_(output) {}
  int takenAfterFailure() const { return takenAfterFailure_; }

 protected:
  int underflow() override {
    return next_ < size_ ? traits_type::to_int_type(data_[next_])
                         : traits_type::eof();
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
};

#endif  // THINGS_TESTS_FAILING_STREAMS_H_
