// SPDX-License-Identifier: MIT
// Runs the built things program as a child process, with its standard
// output on a pipe, for the end-to-end tests. Every wait is bounded, so a
// program that stops writing makes a test fail instead of hang.

#ifndef THINGS_TESTS_CHILD_PROCESS_H_
#define THINGS_TESTS_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Where a child's standard streams lead.
struct ChildStreams {
  // The file that is its input, or, when empty, a pipe fed by send().
  std::string inputPath;
  // An open descriptor that is its input instead of inputPath. The child
  // shares its file offset, so the test can see how far the child read.
  int inputFd = -1;
  // The file that is its output, or, when empty, a pipe read by readUntil()
  // and readToEnd().
  std::string outputPath;
  // Starts the child with no standard input at all.
  bool closedInput = false;
  // Starts the child with no standard output at all.
  bool closedOutput = false;
  // Starts the child as the leader of a new session, so that a terminal
  // given as inputPath or outputPath becomes its controlling terminal, and
  // the child the terminal's foreground process, as a shell runs it. The
  // child ignores SIGHUP, so that a hang-up shows only in its reads and
  // writes; SIGINT has its default action.
  bool newSession = false;
  // Settings added to the child's environment, each "NAME=value".
  std::vector<std::string> environment;
};

class ChildProcess {
 public:
  // Starts `path` with its standard streams as `streams` says.
  ChildProcess(const std::string& path, const ChildStreams& streams);
  // Starts `path`. Its standard input is the file `inputPath`, or a pipe fed
  // by send() when `inputPath` is empty; its output is a pipe.
  ChildProcess(const std::string& path, const std::string& inputPath)
      : ChildProcess(path, streamsFrom(inputPath)) {}
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // Waits until the child sleeps, as it does while it waits for input.
  // Returns false if it has not within `timeout`.
  bool waitUntilAsleep(std::chrono::milliseconds timeout) const;

  // Writes `text` to the child's input pipe.
  bool send(const std::string& text);
  // Closes the child's input pipe: the child sees the end of its input.
  void closeInput();
  // Closes the reading end of the child's output pipe: the child's writes
  // fail from then on.
  void closeOutput();

  // Reads output until all of it read so far ends with `suffix`. Returns
  // false if the output ends or `timeout` passes first.
  bool readUntil(const std::string& suffix, std::chrono::milliseconds timeout);
  // Reads output until the child closes it. Returns false on time-out.
  bool readToEnd(std::chrono::milliseconds timeout);
  // Everything the child has written so far.
  const std::string& output() const { return output_; }
  // Everything the child wrote to its standard error, once it has exited.
  std::string errors();

  // Waits for the child to exit and returns its exit status, or -1 if it did
  // not exit normally within `timeout` (it is then killed).
  int wait(std::chrono::milliseconds timeout);
  // The signal that ended the child, once wait() has seen it end by one;
  // 0 otherwise.
  int killedBy() const { return killedBy_; }

 private:
  static ChildStreams streamsFrom(const std::string& inputPath) {
    ChildStreams streams;
    streams.inputPath = inputPath;
    return streams;
  }
  // Reads what is available within `deadline`. Returns false at the end of
  // the output or on time-out.
  bool readSome(std::chrono::steady_clock::time_point deadline);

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
