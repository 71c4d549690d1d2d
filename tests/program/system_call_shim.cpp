// SPDX-License-Identifier: MIT
// Preloaded into the program by the program tests, to make the system's
// calls on its standard streams misbehave as a disk, a terminal or a pipe
// may:
// - THINGS_READ_FAILS_AFTER=N: standard input delivers its first N bytes,
//   then every read of it fails with EIO, the way a disk or a terminal
//   reports a read error;
// - THINGS_WRITE_PIECE=N: every write to standard output writes at most N
//   bytes and reports how many, the way a pipe or a terminal may take part
//   of a write.
// Other descriptors, and a program without the settings, read and write as
// usual.

// A fortified build declares read() as an inline wrapper of its own, which
// this definition would clash with; the shim replaces the library's.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);

// The number the variable `name` holds, or -1 when it is not set.
long long setting(const char* name) {
  const char* text = std::getenv(name);
  return text == nullptr ? -1 : std::strtoll(text, nullptr, 10);
}

}  // namespace

// The parameters are named as the C library's declarations name them.
extern "C" ssize_t read(int fd, void* buf, size_t nbytes) {
  static const auto realRead =
      reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  static long long left = setting("THINGS_READ_FAILS_AFTER");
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

extern "C" ssize_t write(int fd, const void* buf, size_t n) {
  static const auto realWrite =
      reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
  static const long long piece = setting("THINGS_WRITE_PIECE");
  if (fd != STDOUT_FILENO || piece <= 0) {
    return realWrite(fd, buf, n);
  }
  const auto most = static_cast<unsigned long long>(piece);
  return realWrite(fd, buf, n < most ? n : static_cast<size_t>(most));
}
