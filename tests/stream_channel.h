// SPDX-License-Identifier: MIT
// A channel on a pair of standard streams, for driving the console and the
// whole dialogue in process: the unit tests and the fuzzer give it string
// streams, and stream buffers that end, fail or fill up where they are told
// (failing_streams.h).

#ifndef THINGS_TESTS_STREAM_CHANNEL_H_
#define THINGS_TESTS_STREAM_CHANNEL_H_

#include <cstddef>
#include <istream>
#include <ostream>

#include "console_reading.h"
#include "main_loop.h"

namespace things {

// Input from any input stream and output to any output stream. The streams
// must outlive it; their exceptions are turned off, so that every failure
// shows in their state instead, and nothing is thrown. A read error, which
// a stream buffer reports by throwing, becomes a failed read that loses
// none of the characters before it.
class StreamChannel final : public Channel {
 public:
  StreamChannel(std::istream& in, std::ostream& out);
  std::size_t read(char* buffer, std::size_t size) override;
  bool readFailed() const override { return readFailed_; }
  bool write(const char* text, std::size_t size, bool flush) override;
  // Seeks the input back from where it is, whatever state it was left in.
  void unread(std::size_t count) override;

 private:
  std::istream& in_;
  std::ostream& out_;
  bool readFailed_ = false;
};

// A console on a pair of standard streams.
struct StreamConsole {
  StreamConsole(std::istream& in, std::ostream& out) : channel(in, out) {}
  StreamChannel channel;
  Console console{channel};
};

// Runs the whole dialogue on a pair of standard streams. The console's
// buffers make it large; this one lives on the caller's stack.
inline int runDialogue(std::istream& in, std::ostream& out) {
  StreamConsole streams(in, out);
  return runDialogue(streams.console);
}

}  // namespace things

#endif  // THINGS_TESTS_STREAM_CHANNEL_H_
