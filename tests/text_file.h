// SPDX-License-Identifier: MIT
// A temporary file for the tests: the program's input, or an
// empty file for it to write into.

#ifndef THINGS_TESTS_TEXT_FILE_H_
#define THINGS_TESTS_TEXT_FILE_H_

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

// A temporary file holding `text`, removed with the object. Its path is
// empty when it could not be made.
class TextFile {
 public:
  explicit TextFile(const std::string& text) {
    // In TMPDIR when it is set, as the shell tests do.
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    path += "/things_test_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
      return;
    }
    const bool written = write(fd, text.data(), text.size()) ==
                         static_cast<ssize_t>(text.size());
    close(fd);
    if (written) {
      path_ = path;
    } else {
      unlink(path.c_str());
    }
  }
  ~TextFile() {
    if (!path_.empty()) {
      unlink(path_.c_str());
    }
  }
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  const std::string& path() const { return path_; }

  // What the file holds now, as a child may have written it.
  std::string contents() const {
    std::string text;
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      return text;
    }
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
  }

 private:
  std::string path_;
};

#endif  // THINGS_TESTS_TEXT_FILE_H_
