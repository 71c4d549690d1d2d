// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the child while nothing arrives.
constexpr std::chrono::milliseconds kPollStep{10};
// How long the child must stay blocked on its input, with none there,
// before a wait gives up on it. A pipe's input is there as soon as it is
// sent, but what is typed at a terminal reaches the terminal's reader a
// little later, from a kernel thread.
constexpr std::chrono::milliseconds kInputWaitSettle{200};
// The most characters of the output, and of the awaited text, that a
// failure shows.
constexpr std::size_t kShown = 1024;

// The first line of the file `path`; "" when it cannot be read.
std::string firstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The last kShown characters of `text`, or all of it, quoted with its
// control characters escaped, and how many they are of how many.
std::string shownEnd(const std::string& text) {
  const std::size_t shown = std::min(text.size(), kShown);
  std::ostringstream out;
  if (shown < text.size()) {
    out << "the last " << shown << " of ";
  }
  out << text.size() << " characters: "
      << ::testing::PrintToString(text.substr(text.size() - shown));
  return out.str();
}

// Where the text `awaited`, missing from the end of `output`, best lines up
// with it: the start, within the last kShown characters of `output` or as
// many as `awaited` has, of the longest run that matches `awaited` from its
// beginning (the latest of equal runs), and the length of that run. An
// awaited transcript is most often longer than kShown, and its run starts
// that far back.
std::pair<std::size_t, std::size_t> bestStart(const std::string& output,
                                              const std::string& awaited) {
  std::pair<std::size_t, std::size_t> best{output.size(), 0};
  const std::size_t reach =
      std::min(output.size(), std::max(kShown, awaited.size()));
  for (std::size_t start = output.size() - reach; start < output.size();
       ++start) {
    std::size_t length = 0;
    while (length < awaited.size() && start + length < output.size() &&
           output[start + length] == awaited[length]) {
      ++length;
    }
    if (length > 0 && length >= best.second) {
      best = {start, length};
    }
  }
  return best;
}

// Says where `output` parts from `awaited`, which it does not end with:
// where the most of `awaited` is found near its end, how far the two go
// together from there, and what each holds after that.
std::string parting(const std::string& output, const std::string& awaited) {
  const auto [start, length] = bestStart(output, awaited);
  std::ostringstream out;
  if (length == 0) {
    out << "none of it has arrived";
  } else if (start + length == output.size()) {
    out << "it ends with the text's first " << length << " of "
        << awaited.size() << " characters; the rest has not arrived";
  } else {
    // Some context before the parting, and a little after it.
    const std::size_t from = length < 20 ? 0 : length - 20;
    out << "it holds the text's first " << length
        << " characters, then parts from it:\n  awaited "
        << ::testing::PrintToString(awaited.substr(from, 60)) << "\n  arrived "
        << ::testing::PrintToString(output.substr(start + from, 60));
  }
  return out.str();
}

// Makes the child's standard input and output what `streams` says: the
// read end `inputPipe` and the write end `outputPipe` of the pipes, where
// they are pipes.
void addStandardStreams(posix_spawn_file_actions_t* actions,
                        const ChildStreams& streams, int inputPipe,
                        int outputPipe) {
  switch (streams.input) {
    case ChildInput::kPipe:
      posix_spawn_file_actions_adddup2(actions, inputPipe, STDIN_FILENO);
      break;
    case ChildInput::kFile:
      posix_spawn_file_actions_addopen(actions, STDIN_FILENO,
                                       streams.inputPath.c_str(), O_RDONLY, 0);
      break;
    case ChildInput::kDescriptor:
      posix_spawn_file_actions_adddup2(actions, streams.inputFd, STDIN_FILENO);
      break;
    case ChildInput::kClosed:
      posix_spawn_file_actions_addclose(actions, STDIN_FILENO);
      break;
  }
  switch (streams.output) {
    case ChildOutput::kPipe:
      posix_spawn_file_actions_adddup2(actions, outputPipe, STDOUT_FILENO);
      break;
    case ChildOutput::kFile:
      posix_spawn_file_actions_addopen(actions, STDOUT_FILENO,
                                       streams.outputPath.c_str(), O_WRONLY, 0);
      break;
    case ChildOutput::kClosed:
      posix_spawn_file_actions_addclose(actions, STDOUT_FILENO);
      break;
  }
}

// This process's environment with `settings` added, each in place of a
// setting of the same name, ended by a null pointer. The pointers stay
// valid while `settings` and environ do.
std::vector<char*> environmentWith(const std::vector<std::string>& settings) {
  std::vector<char*> environment;
  for (char** setting = environ; *setting != nullptr; ++setting) {
    const std::string_view inherited(*setting);
    bool replaced = false;
    for (const std::string& added : settings) {
      const std::size_t nameEnd = added.find('=') + 1;
      replaced = replaced || inherited.substr(0, nameEnd) ==
                                 std::string_view(added).substr(0, nameEnd);
    }
    if (!replaced) {
      environment.push_back(*setting);
    }
  }
  for (const std::string& setting : settings) {
    environment.push_back(const_cast<char*>(setting.c_str()));
  }
  environment.push_back(nullptr);
  return environment;
}

// True when `streams` gives a path or descriptor exactly for the streams
// that take one.
bool fitsItsStreams(const ChildStreams& streams) {
  return (streams.input == ChildInput::kFile) == !streams.inputPath.empty() &&
         (streams.input == ChildInput::kDescriptor) == (streams.inputFd >= 0) &&
         (streams.output == ChildOutput::kFile) == !streams.outputPath.empty();
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command,
                           const ChildStreams& streams) {
  assert(!command.empty());
  // A path or descriptor given for a stream that does not use it would be
  // ignored without a word, and the child run on a pipe instead.
  if (!fitsItsStreams(streams)) {
    return;
  }
  // A child that dies early must not take the test down with SIGPIPE. The
  // child inherits this, so its writes to a closed pipe fail instead.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  // No file it writes may grow past the limit; it inherits the test's own,
  // which is lowered to that.
  rlimit fileSize{};
  if (getrlimit(RLIMIT_FSIZE, &fileSize) == 0 &&
      fileSize.rlim_cur > static_cast<rlim_t>(kOutputLimit)) {
    fileSize.rlim_cur = static_cast<rlim_t>(kOutputLimit);
    static_cast<void>(setrlimit(RLIMIT_FSIZE, &fileSize));
  }
  int outPipe[2] = {-1, -1};
  int inPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  const bool inputPiped = streams.input == ChildInput::kPipe;
  const bool outputPiped = streams.output == ChildOutput::kPipe;
  if ((outputPiped && pipe2(outPipe, O_CLOEXEC) != 0) ||
      (inputPiped && pipe2(inPipe, O_CLOEXEC) != 0) ||
      pipe2(errPipe, O_CLOEXEC) != 0) {
    for (int fd : {outPipe[0], outPipe[1], inPipe[0], inPipe[1], errPipe[0],
                   errPipe[1]}) {
      if (fd >= 0) {
        close(fd);
      }
    }
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  addStandardStreams(&actions, streams, inPipe[0], outPipe[1]);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  std::vector<std::string> settings = streams.environment;
  if (!streams.preload.empty()) {
    // After the streams are in place: it may take the place of a
    // descriptor that one of them was copied from.
    posix_spawn_file_actions_addopen(&actions, kPreloadDescriptor,
                                     streams.preload.c_str(), O_RDONLY, 0);
    settings.push_back("LD_PRELOAD=/proc/self/fd/" +
                       std::to_string(kPreloadDescriptor));
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (streams.newSession) {
    // A shell without job control starts background commands, these tests
    // perhaps among them, with SIGINT ignored; a shell gives it back to
    // what it runs at a terminal.
    sigset_t defaultSignals;
    sigemptyset(&defaultSignals);
    sigaddset(&defaultSignals, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
  }
  // An ignored signal stays ignored in the child.
  const auto hangUpAction =
      streams.newSession ? std::signal(SIGHUP, SIG_IGN) : SIG_DFL;
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const std::string& argument : command) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> environment = environmentWith(settings);
  if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(),
                  environment.data()) != 0) {
    pid_ = -1;
  }
  if (streams.newSession) {
    static_cast<void>(std::signal(SIGHUP, hangUpAction));
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(errPipe[1]);
  errorFd_ = errPipe[0];
  if (outputPiped) {
    close(outPipe[1]);
    outputFd_ = outPipe[0];
  }
  if (inputPiped) {
    close(inPipe[0]);
    // Only this end, not the child's, so that send() can give up on a
    // child that stops reading.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    inputFd_ = inPipe[1];
  }
}

ChildProcess::~ChildProcess() {
  closeInput();
  closeOutput();
  if (errorFd_ >= 0) {
    close(errorFd_);
  }
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Not const: it changes what the child reads.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool ChildProcess::send(const std::string& text) {
  const auto patience = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(kSendPatience)
          .count());
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(inputFd_, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      // The pipe is full: wait until the child reads some of it.
      pollfd p = {inputFd_, POLLOUT, 0};
      if (poll(&p, 1, patience) == 0) {
        return false;
      }
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

void ChildProcess::closeInput() {
  if (inputFd_ >= 0) {
    close(inputFd_);
    inputFd_ = -1;
  }
}

void ChildProcess::closeOutput() {
  if (outputFd_ >= 0) {
    close(outputFd_);
    outputFd_ = -1;
  }
}

ChildProcess::Read ChildProcess::readSome(Clock::time_point deadline) {
  if (outputFd_ < 0) {
    return Read::kEnded;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  pollfd p = {outputFd_, POLLIN, 0};
  const int ready =
      left.count() <= 0 ? 0 : poll(&p, 1, static_cast<int>(left.count()));
  if (ready == 0 || (ready < 0 && errno == EINTR)) {
    return Read::kNothing;
  }
  char buffer[4096];
  const ssize_t n = ready < 0 ? -1 : read(outputFd_, buffer, sizeof(buffer));
  if (n < 0 && errno == EINTR) {
    return Read::kNothing;
  }
  if (n <= 0) {
    return Read::kEnded;
  }
  const std::size_t kept =
      std::min(static_cast<std::size_t>(n), kOutputLimit - output_.size());
  output_.append(buffer, kept);
  if (output_.size() == kOutputLimit) {
    closeOutput();
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
    }
    return Read::kEnded;
  }
  return Read::kSome;
}

ChildProcess::Stop ChildProcess::readFor(const std::string* suffix,
                                         std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::optional<Clock::time_point> waitingSince;
  for (;;) {
    if (suffix != nullptr && output_.size() >= suffix->size() &&
        output_.compare(output_.size() - suffix->size(), suffix->size(),
                        *suffix) == 0) {
      return Stop::kSuffix;
    }
    const Read read = readSome(std::min(deadline, Clock::now() + kPollStep));
    if (read == Read::kSome) {
      waitingSince.reset();
    } else if (read == Read::kEnded) {
      return output_.size() == kOutputLimit ? Stop::kLimit : Stop::kEnded;
    } else if (Clock::now() >= deadline) {
      return Stop::kTimedOut;
    } else if (waitsForInput(waitingSince)) {
      // All that the child wrote before it blocked was in the pipe when it
      // was seen blocked, and a poll since then found nothing more.
      return Stop::kWaitsForInput;
    }
  }
}

std::string ChildProcess::whyStopped(Stop stop,
                                     std::chrono::milliseconds timeout) {
  switch (stop) {
    case Stop::kSuffix:
      return "the awaited text arrived";
    case Stop::kEnded:
      return "the output ended";
    case Stop::kLimit:
      return "the output reached its limit of " + std::to_string(kOutputLimit) +
             " characters, and the program was killed";
    case Stop::kWaitsForInput:
      return "the program waits for input";
    case Stop::kTimedOut:
      break;
  }
  return "nothing more arrived within " + std::to_string(timeout.count()) +
         " ms";
}

::testing::AssertionResult ChildProcess::readUntil(
    const std::string& suffix, std::chrono::milliseconds timeout) {
  const Stop stop = readFor(&suffix, timeout);
  if (stop == Stop::kSuffix) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << whyStopped(stop, timeout)
         << ", and the output does not end with the awaited text: "
         << parting(output_, suffix) << "\nawaited, " << shownEnd(suffix)
         << "\narrived, " << shownEnd(output_);
}

::testing::AssertionResult ChildProcess::readToEnd(
    std::chrono::milliseconds timeout) {
  const Stop stop = readFor(nullptr, timeout);
  if (stop == Stop::kEnded) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << whyStopped(stop, timeout)
         << ", before the program ended its output\narrived, "
         << shownEnd(output_);
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  std::optional<Clock::time_point> waitingSince;
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      killedBy_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 || Clock::now() >= deadline || waitsForInput(waitingSince)) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

std::string ChildProcess::errors() {
  std::string text;
  char buffer[4096];
  for (;;) {
    // Bounded, in case the child handed its standard error on.
    pollfd p = {errorFd_, POLLIN, 0};
    if (errorFd_ < 0 || poll(&p, 1, 1000) <= 0) {
      break;
    }
    const ssize_t n = read(errorFd_, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      break;
    }
    text.append(buffer, std::min(static_cast<std::size_t>(n),
                                 kOutputLimit - text.size()));
    if (text.size() == kOutputLimit) {
      break;
    }
  }
  return text;
}

ChildProcess::InputWait ChildProcess::inputWait() const {
  if (pid_ <= 0) {
    return InputWait::kNo;
  }
  const std::string proc = "/proc/" + std::to_string(pid_);
  // The state is the field after the command name, which is in brackets:
  // S while the child sleeps until something wakes it, as a read of a pipe
  // or a terminal does, not D as in a read from a disk.
  const std::string stat = firstLine(proc + "/stat");
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() ||
      stat[close + 2] != 'S') {
    return InputWait::kNo;
  }
  // What is left in the child's input pipe is not waited for.
  int queued = 0;
  if (inputFd_ >= 0 &&
      (ioctl(inputFd_, FIONREAD, &queued) != 0 || queued > 0)) {
    return InputWait::kNo;
  }
  // The number of the system call the child is blocked in and its
  // arguments, or "running". The kernel shows it only to those allowed to
  // trace the child: empty otherwise.
  std::istringstream call(firstLine(proc + "/syscall"));
  long number = -1;
  std::string descriptor;
  if (call.str().empty()) {
    return InputWait::kUnknown;
  }
  call >> number >> descriptor;
  return number == SYS_read && descriptor == "0x0" ? InputWait::kYes
                                                   : InputWait::kNo;
}

bool ChildProcess::waitsForInput(
    std::optional<Clock::time_point>& since) const {
  if (inputWait() != InputWait::kYes) {
    since.reset();
    return false;
  }
  const auto now = Clock::now();
  if (!since) {
    since = now;
  }
  return now - *since >= kInputWaitSettle;
}

::testing::AssertionResult ChildProcess::waitUntilWaitingForInput(
    std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (inputWait() != InputWait::kNo) {
      return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ::testing::AssertionFailure()
         << "the program was not blocked reading its input within "
         << timeout.count() << " ms; /proc showed its system call as "
         << ::testing::PrintToString(
                firstLine("/proc/" + std::to_string(pid_) + "/syscall"));
}

PseudoTerminal::PseudoTerminal() {
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ >= 0 && (grantpt(fd_) != 0 || unlockpt(fd_) != 0)) {
    hangUp();
  }
}

std::string PseudoTerminal::terminalPath() const {
  const char* name = ptsname(fd_);
  return name == nullptr ? "" : name;
}

bool PseudoTerminal::type(const std::string& text) const {
  return write(fd_, text.data(), text.size()) ==
         static_cast<ssize_t>(text.size());
}

void PseudoTerminal::hangUp() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}
