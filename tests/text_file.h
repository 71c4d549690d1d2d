// SPDX-License-Identifier: MIT
// A temporary file for the tests: the program's input, or an
// empty file for it to write into.
//
// The files of a test lie in a folder of its own, as the shell tests' do:
// run by ctest, which sets THINGS_SCRATCH_DIR, the folder SUITE.NAME in it,
// in the build tree, emptied when the test makes its first file, so that
// what a test killed in its course left is gone at its next run or at
// `make clean`; run by hand, a temporary folder. Either is removed with
// the test's last file.

#ifndef THINGS_TESTS_TEXT_FILE_H_
#define THINGS_TESTS_TEXT_FILE_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// The folder of the files of the test that runs now, shared by its
// TextFiles: made, empty, for the first of them, and removed with the last.
class ScratchFolder {
 public:
  // The folder's path, made if need be; "" when it cannot be made. Each
  // path given out is given back with giveBack().
  static std::string take() {
    Folder& folder = current();
    if (folder.users == 0) {
      folder.path = make();
    }
    if (!folder.path.empty()) {
      ++folder.users;
    }
    return folder.path;
  }
  static void giveBack() {
    Folder& folder = current();
    if (--folder.users == 0) {
      std::error_code error;
      std::filesystem::remove_all(folder.path, error);
    }
  }

 private:
  struct Folder {
    std::string path;
    int users = 0;
  };
  static Folder& current() {
    static Folder folder;
    return folder;
  }
  static std::string make() {
    const char* scratch = std::getenv("THINGS_SCRATCH_DIR");
    const ::testing::TestInfo* test =
        ::testing::UnitTest::GetInstance()->current_test_info();
    if (scratch != nullptr && *scratch != '\0' && test != nullptr) {
      // A parameterised test's name has slashes.
      std::string name =
          std::string(test->test_suite_name()) + "." + test->name();
      std::replace(name.begin(), name.end(), '/', '_');
      const std::filesystem::path path = std::filesystem::path(scratch) / name;
      std::error_code error;
      std::filesystem::remove_all(path, error);
      std::filesystem::create_directories(path, error);
      return error ? "" : path.string();
    }
    // In TMPDIR when it is set, as the shell tests do.
    const char* temporary = std::getenv("TMPDIR");
    std::string path =
        temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    path += "/things_test.XXXXXX";
    return mkdtemp(path.data()) == nullptr ? "" : path;
  }
};

// A file in the test's scratch folder holding `text`, removed with the
// object. Its path is empty when it could not be made.
class TextFile {
 public:
  explicit TextFile(const std::string& text) : folder_(ScratchFolder::take()) {
    if (folder_.empty()) {
      return;
    }
    std::string path = folder_ + "/file.XXXXXX";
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
    if (!folder_.empty()) {
      ScratchFolder::giveBack();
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
  std::string folder_;
  std::string path_;
};

#endif  // THINGS_TESTS_TEXT_FILE_H_
