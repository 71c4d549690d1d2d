// SPDX-License-Identifier: MIT
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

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
  std::vector<char*> environment = environmentWith(streams.environment);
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
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(inputFd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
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

bool ChildProcess::readSome(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0 || outputFd_ < 0) {
    return false;
  }
  pollfd p = {outputFd_, POLLIN, 0};
  const int ready = poll(&p, 1, static_cast<int>(left.count()));
  if (ready < 0 && errno == EINTR) {
    return true;
  }
  if (ready <= 0) {
    return false;
  }
  char buffer[4096];
  const ssize_t n = read(outputFd_, buffer, sizeof(buffer));
  if (n < 0 && errno == EINTR) {
    return true;
  }
  if (n <= 0) {
    return false;
  }
  const std::size_t kept =
      std::min(static_cast<std::size_t>(n), kOutputLimit - output_.size());
  output_.append(buffer, kept);
  if (output_.size() == kOutputLimit) {
    closeOutput();
    return false;
  }
  return true;
}

bool ChildProcess::readUntil(const std::string& suffix,
                             std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto endsWithSuffix = [&] {
    return output_.size() >= suffix.size() &&
           output_.compare(output_.size() - suffix.size(), suffix.size(),
                           suffix) == 0;
  };
  while (!endsWithSuffix()) {
    if (!readSome(deadline)) {
      return false;
    }
  }
  return true;
}

bool ChildProcess::readToEnd(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (readSome(deadline)) {
  }
  // readSome() also stops at the deadline and at the limit; only a closed
  // pipe counts.
  return std::chrono::steady_clock::now() < deadline &&
         output_.size() < kOutputLimit;
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pid_ > 0) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      killedBy_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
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

bool ChildProcess::waitUntilAsleep(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::string statPath = "/proc/" + std::to_string(pid_) + "/stat";
  while (std::chrono::steady_clock::now() < deadline) {
    // The state is the field after the command name, which is in brackets.
    std::ifstream stat(statPath);
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() &&
        line[close + 2] == 'S') {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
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
