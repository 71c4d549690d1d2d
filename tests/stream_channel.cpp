// SPDX-License-Identifier: MIT
#include "stream_channel.h"

#include <cstddef>
#include <ios>
#include <istream>
#include <ostream>

namespace things {

StreamChannel::StreamChannel(std::istream& in, std::ostream& out)
    : in_(in), out_(out) {
  in_.exceptions(std::ios_base::goodbit);
  out_.exceptions(std::ios_base::goodbit);
}

std::size_t StreamChannel::read(char* buffer, std::size_t size) {
  // The stream layer turns every failure of the stream buffer, exceptions
  // included, into the stream's state, so no call here throws.
  //
  // peek() waits for one character, the end or a failure, and fills the
  // stream buffer with at most one read. readsome() then takes what that
  // read brought, without waiting for more. (Called on an empty file
  // buffer, readsome() may read the file itself, several reads in a row,
  // and a failure among them would lose what the ones before it brought.)
  if (std::istream::traits_type::eq_int_type(
          in_.peek(), std::istream::traits_type::eof())) {
    readFailed_ = in_.bad() || !in_.eof();
    return 0;
  }
  const std::streamsize count =
      in_.readsome(buffer, static_cast<std::streamsize>(size));
  if (count > 0) {
    return static_cast<std::size_t>(count);
  }
  // Some stream buffers tell nothing in advance; the waiting character is
  // there all the same.
  if (in_.get(buffer[0])) {
    return 1;
  }
  readFailed_ = true;
  return 0;
}

bool StreamChannel::write(const char* text, std::size_t size, bool flush) {
  if (size > 0) {
    out_.write(text, static_cast<std::streamsize>(size));
  }
  if (flush && !out_.fail()) {
    out_.flush();
  }
  return !out_.fail();
}

void StreamChannel::unread(std::size_t count) {
  in_.clear();
  const std::istream::pos_type end = in_.tellg();
  if (end != std::istream::pos_type(-1)) {
    in_.seekg(end - static_cast<std::istream::off_type>(count));
  }
}

}  // namespace things
