// SPDX-License-Identifier: MIT
// Runs a command with standard input from a file and standard output to
// /dev/null, and prints the CPU time it used, user plus system, in seconds
// to the microsecond, then its peak resident memory in KiB: the shell's
// `time` rounds each time to the millisecond, a tenth of what cat takes on
// the benchmark's inputs. Both come from wait4. The peak is the larger of
// the command's own and that of the forked copy of this program before it
// runs the command, which is far smaller, since a fork copies the page
// tables of the memory it writes, not of its code.
//
// Usage: cpu_time INPUT COMMAND [ARGUMENT...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: cpu_time INPUT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 2;
  }
  if (child == 0) {
    const int input = open(argv[1], O_RDONLY);
    const int output = open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0 || dup2(input, STDIN_FILENO) < 0 ||
        dup2(output, STDOUT_FILENO) < 0) {
      std::perror(argv[1]);
      _exit(127);
    }
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) {
    std::perror("wait4");
    return 2;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "cpu_time: %s did not run to its end\n", argv[2]);
    return 2;
  }
  const long micros =
      (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000L +
      usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  // Linux gives ru_maxrss in KiB.
  std::printf("%ld.%06ld %ld\n", micros / 1000000, micros % 1000000,
              usage.ru_maxrss);
  return 0;
}
