// SPDX-License-Identifier: MIT
// Runs the built things program as a child process, with its standard
// streams on pipes, files or nothing, for the program tests. Every wait is
// bounded, so a program that stops writing makes a test fail instead of hang,
// and so is what it writes, so that one that writes forever makes a test
// fail instead of filling the memory or the disk: kOutputLimit bytes of each
// of its streams are kept, and it cannot write a file larger than that. The
// test process, whose limit the child inherits, takes that limit too, from
// the first child it starts on.
//
// A wait for output or for the child's end also ends, at once, when the
// child is blocked reading its standard input and nothing is left there for
// it: what has not come by then never will, so a test of a program that
// answers wrongly fails in a fraction of a second, not at its timeout.
// /proc/PID/syscall shows that; where the kernel does not let the test see
// it, the waits end at their timeouts alone.

#ifndef THINGS_TESTS_CHILD_PROCESS_H_
#define THINGS_TESTS_CHILD_PROCESS_H_

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The most that a child's output or errors may hold, and the largest file it
// may write: three times what the longest dialogue here writes (82 KB), and
// small enough that GoogleTest's diff of such an output, line by line,
// against the expected one stays within a few hundred MiB.
constexpr std::size_t kOutputLimit = std::size_t{256} << 10;

// Where a child's standard input comes from.
enum class ChildInput {
  kPipe,        // a pipe fed by send() and ended by closeInput()
  kFile,        // the file ChildStreams::inputPath
  kDescriptor,  // the open descriptor ChildStreams::inputFd
  kClosed,      // nothing: the child starts with no standard input at all
};

// Where a child's standard output goes.
enum class ChildOutput {
  kPipe,    // a pipe read by readUntil() and readToEnd()
  kFile,    // the file ChildStreams::outputPath
  kClosed,  // nothing: the child starts with no standard output at all
};

// How long send() waits for a child that takes none of its input.
constexpr std::chrono::seconds kSendPatience{10};

// The descriptor at which a child has the library ChildStreams::preload
// open: the first that its standard streams leave free.
constexpr int kPreloadDescriptor = 3;

// Where a child's standard streams lead.
struct ChildStreams {
  ChildInput input = ChildInput::kPipe;
  std::string inputPath;
  // The child shares this descriptor's file offset, so the test can see how
  // far the child read.
  int inputFd = -1;
  ChildOutput output = ChildOutput::kPipe;
  std::string outputPath;
  // Starts the child as the leader of a new session, so that a terminal
  // given as inputPath or outputPath becomes its controlling terminal, and
  // the child the terminal's foreground process, as a shell runs it. The
  // child ignores SIGHUP, so that a hang-up shows only in its reads and
  // writes; SIGINT has its default action.
  bool newSession = false;
  // Settings added to the child's environment, each "NAME=value".
  std::vector<std::string> environment;
  // A shared library that the dynamic loader loads into the child before
  // all others. LD_PRELOAD takes spaces and colons for separators, so the
  // child is given the library open, at kPreloadDescriptor, and
  // LD_PRELOAD names that descriptor: the library's path may hold any
  // character.
  std::string preload;

  // Input from the file `path`, output to a pipe.
  static ChildStreams inputFromFile(const std::string& path) {
    ChildStreams streams;
    streams.input = ChildInput::kFile;
    streams.inputPath = path;
    return streams;
  }
  // Input from a pipe, output to the file `path`.
  static ChildStreams outputToFile(const std::string& path) {
    ChildStreams streams;
    streams.output = ChildOutput::kFile;
    streams.outputPath = path;
    return streams;
  }
};

class ChildProcess {
 public:
  // Starts `path` with its standard streams as `streams` says: by default
  // both are pipes. Nothing is started when `streams` gives a path or a
  // descriptor for a stream that takes none, or none for one that does.
  explicit ChildProcess(const std::string& path,
                        const ChildStreams& streams = ChildStreams())
      : ChildProcess(std::vector<std::string>{path}, streams) {}
  // Starts the program at the path `command[0]` with the arguments that
  // follow it, as above. The path is not looked up in PATH.
  // REQUIRES: !command.empty()
  explicit ChildProcess(const std::vector<std::string>& command,
                        const ChildStreams& streams = ChildStreams());
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The child's process ID while it runs and has not been waited for.
  pid_t pid() const { return pid_; }
  // Waits until the child is blocked reading its standard input, with
  // nothing left there for it. Fails if it has not within `timeout`. Where
  // the kernel hides the system call the child is in, any sleep counts.
  ::testing::AssertionResult waitUntilWaitingForInput(
      std::chrono::milliseconds timeout) const;

  // Writes `text` to the child's input pipe. Fails, having written part of
  // it, when the child has taken none of the rest for kSendPatience, as
  // when it has stopped reading and the pipe is full.
  bool send(const std::string& text);
  // Closes the child's input pipe: the child sees the end of its input.
  void closeInput();
  // Closes the reading end of the child's output pipe: the child's writes
  // fail from then on.
  void closeOutput();

  // Reads output until all of it read so far ends with `suffix`. Fails if
  // the output ends or reaches its limit (see readToEnd()), the child waits
  // for input, or `timeout` passes first; the failure says which, and shows
  // the end of the output, where it parts from `suffix`, and `suffix`.
  ::testing::AssertionResult readUntil(const std::string& suffix,
                                       std::chrono::milliseconds timeout);
  // Reads output until the child closes it. Fails if the child waits for
  // input or `timeout` passes first, and past kOutputLimit bytes, when the
  // output pipe is closed and the child killed: one that writes that much
  // may go on whether its writes fail or not, and a wait() for it after
  // that would last to its timeout.
  ::testing::AssertionResult readToEnd(std::chrono::milliseconds timeout);
  // Everything the child has written so far.
  const std::string& output() const { return output_; }
  // Everything the child wrote to its standard error, once it has exited.
  std::string errors();

  // Waits for the child to exit and returns its exit status, or -1 if it did
  // not exit normally within `timeout` or waits for input instead (it is
  // killed when this object goes).
  int wait(std::chrono::milliseconds timeout);
  // The signal that ended the child, once wait() has seen it end by one;
  // 0 otherwise.
  int killedBy() const { return killedBy_; }

 private:
  // Whether the child is blocked reading its standard input with nothing
  // there for it, as /proc shows it: kUnknown when it sleeps but the kernel
  // does not show in which call.
  enum class InputWait { kNo, kYes, kUnknown };
  InputWait inputWait() const;
  // True once inputWait() has said kYes at every call since the first of
  // them, which `since` keeps, and for long enough that input on its way,
  // as typed at a terminal, would have come.
  bool waitsForInput(
      std::optional<std::chrono::steady_clock::time_point>& since) const;

  // Why reading the output stopped.
  enum class Stop { kSuffix, kEnded, kLimit, kWaitsForInput, kTimedOut };
  // Reads output until it ends with `*suffix`, when `suffix` is given, or
  // until it ends, or the child waits for input, or `timeout` passes.
  Stop readFor(const std::string* suffix, std::chrono::milliseconds timeout);
  // Says why, for a failure.
  static std::string whyStopped(Stop stop, std::chrono::milliseconds timeout);
  // What a read of the output within a deadline gave.
  enum class Read { kSome, kNothing, kEnded };
  Read readSome(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int killedBy_ = 0;
  int inputFd_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
  std::string output_;
};

// A pseudo-terminal pair: the test holds the controlling side, and the
// child opens the terminal side by its path.
class PseudoTerminal {
 public:
  PseudoTerminal();
  ~PseudoTerminal() { hangUp(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool ready() const { return fd_ >= 0; }
  std::string terminalPath() const;
  // Types `text` at the terminal, control characters such as Ctrl-C
  // ("\x03") and Ctrl-D ("\x04") included.
  bool type(const std::string& text) const;
  // Closes the controlling side: the terminal hangs up.
  void hangUp();

 private:
  int fd_ = -1;
};

#endif  // THINGS_TESTS_CHILD_PROCESS_H_
