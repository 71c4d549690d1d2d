// SPDX-License-Identifier: MIT
// Preloaded into the program by the end-to-end tests: its standard input
// delivers the first THINGS_READ_FAILS_AFTER bytes, then every read of it
// fails with EIO, the way a disk or a terminal reports a read error. Other
// descriptors, and a program without the setting, read as usual.

// A fortified build declares read() as an inline wrapper of its own, which
// this definition would clash with; the shim replaces the library's.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

long long bytesBeforeFailure() {
  const char* setting = std::getenv("THINGS_READ_FAILS_AFTER");
  return setting == nullptr ? -1 : std::strtoll(setting, nullptr, 10);
}

}  // namespace

// The parameters are named as the C library's declaration names them.
extern "C" ssize_t read(int fd, void* buf, size_t nbytes) {
  static const auto realRead =
      reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  static long long left = bytesBeforeFailure();
  if (fd != STDIN_FILENO || left < 0) {
    return realRead(fd, buf, nbytes);
  }
  if (left == 0) {
    errno = EIO;
    return -1;
  }
  const auto allowed = static_cast<unsigned long long>(left);
  const ssize_t got = realRead(
      fd, buf, nbytes < allowed ? nbytes : static_cast<size_t>(allowed));
  if (got > 0) {
    left -= got;
  }
  return got;
}
