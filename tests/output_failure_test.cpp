// Runs the built program with output that cannot be written: it must stop at
// once with exit status 1, however much input is still waiting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_process.h"

namespace {

constexpr std::chrono::seconds kTimeout{10};

// A file of `repeats` listing commands, like `yes 3`, open for reading.
class ListingCommandsFile {
 public:
  explicit ListingCommandsFile(int repeats) {
    char path[] = "/tmp/things_output_failure_XXXXXX";
    fd_ = mkostemp(path, O_CLOEXEC);
    if (fd_ < 0) {
      return;
    }
    unlink(path);
    std::string commands;
    for (int i = 0; i < repeats; ++i) {
      commands += "3\n";
    }
    size_ = static_cast<off_t>(commands.size());
    if (pwrite(fd_, commands.data(), commands.size(), 0) != size_) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~ListingCommandsFile() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  ListingCommandsFile(const ListingCommandsFile&) = delete;
  ListingCommandsFile& operator=(const ListingCommandsFile&) = delete;

  int fd() const { return fd_; }
  off_t size() const { return size_; }
  // How far the child, which shares the descriptor, has read.
  off_t offset() const { return lseek(fd_, 0, SEEK_CUR); }

 private:
  int fd_ = -1;
  off_t size_ = 0;
};

TEST(OutputFailureTest, FullDiskEndsAtOnceWithStatusOne) {
  ListingCommandsFile input(500000);
  ASSERT_GE(input.fd(), 0);
  ChildProcess things(THINGS_BINARY, ChildStreams{"", input.fd(), "/dev/full"});
  ASSERT_TRUE(things.started());
  EXPECT_EQ(things.wait(kTimeout), 1);
  // The first prompt could not be shown, so no answer was read.
  EXPECT_EQ(input.offset(), 0);
}

TEST(OutputFailureTest, ClosedPipeEndsWithStatusOne) {
  ChildProcess things(THINGS_BINARY, "");
  ASSERT_TRUE(things.started());
  things.closeOutput();
  // The child may be gone before all of this arrives.
  things.send(std::string(100000, '3') + "\n");
  things.closeInput();
  EXPECT_EQ(things.wait(kTimeout), 1);
}

TEST(OutputFailureTest, NormalEndsHaveStatusZero) {
  for (const char* input : {"3\n4\n", "3\n"}) {
    SCOPED_TRACE(input);
    ChildProcess things(THINGS_BINARY, "");
    ASSERT_TRUE(things.started());
    things.send(input);
    things.closeInput();
    EXPECT_TRUE(things.readToEnd(kTimeout));
    EXPECT_EQ(things.wait(kTimeout), 0);
    EXPECT_NE(things.output().find("Thank you and goodbye\n"),
              std::string::npos);
  }
}

}  // namespace
