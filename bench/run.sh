#!/usr/bin/env bash
# Benchmark of the optimised things program on large and long inputs.
#
# For each input it prints the wall time, the throughput, the peak resident
# memory (from /usr/bin/time -v) and the number of read and write system
# calls (from strace -c -f), and checks three targets:
#   - peak memory within 1 MiB of a run that only chooses 4,
#   - standard input read in blocks, not a system call per character,
#   - no more write calls than the flushes the dialogue asks for: one before
#     each read, one after each listing heading, one at the end.
# Exits with status 1 if any target is missed.
#
# Usage: bench/run.sh [path/to/things]
# Without a path it builds the optimised program with `make build`.
# BENCH_MB (default 100) sets the size of the large inputs in megabytes,
# BENCH_COMMANDS (default 100000) the number of menu commands in the session.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb=${BENCH_MB:-100}
commands=${BENCH_COMMANDS:-100000}
memory_slack_kib=1024
# A read of fewer bytes than this on average counts as not reading in blocks.
min_bytes_per_read=1024

for tool in /usr/bin/time strace; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench: $tool is needed (Debian packages time and strace)" >&2
    exit 2
  fi
done

if [[ $# -ge 1 ]]; then
  things=$1
else
  make --no-print-directory build >/dev/null
  things=build/release/things
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/things-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Writes `size_mb` megabytes of the character $1 to standard output.
repeat_char() {
  head -c "$((size_mb * 1024 * 1024))" /dev/zero | tr '\0' "$1"
}

# Each input is a file, and each has the number of flushes its dialogue
# asks for.
declare -A flushes

printf '4\n' >"$work/quit"
flushes[quit]=2  # the choice, the end

{ printf '1\n5\n'; repeat_char n; printf '\nshort\n4\n'; } >"$work/long_name"
flushes[long_name]=6  # choice, number, long name, name again, choice, end

{ printf '2\n'; repeat_char s; printf '\n4\n'; } >"$work/long_search"
flushes[long_search]=4  # choice, word, choice, end

# Some of every kind of white space, then the end of input.
{ head -c "$((size_mb * 1024 * 1024 - 6))" /dev/zero | tr '\0' ' '
  printf '\t\n\v\f\r\n'; } >"$work/white_space"
flushes[white_space]=2  # the choice, the end

# The session: three things entered, then a cycle of displays, listings,
# refused choices and a refused fourth thing, then 4. The awk script counts
# the flushes each command asks for as it writes it.
flushes[session]=$(awk -v commands="$commands" -v out="$work/session" '
  BEGIN {
    n = 0
    split("fig pear apple", names, " ")
    for (i = 1; i <= 3 && n < commands - 1; i++) {
      printf "1 %d %s\n", i * 7, names[i] > out; f += 3; n++
    }
    split("2 pear|3|2 plum|9|x|1|2 apple|0x3", cycle, "|")
    split("2 3 2 1 1 1 2 3", cost, " ")
    for (i = 0; n < commands - 1; i++) {
      k = i % 8 + 1
      print cycle[k] > out; f += cost[k]; n++
    }
    print "4" > out; f += 2
    print f
  }')

# Prints "peak_kib wall_seconds" for a run of the program on $1. The wall
# time is taken around the run, as /usr/bin/time gives only hundredths.
measure_time() {
  local start=$EPOCHREALTIME
  /usr/bin/time -v "$things" <"$1" >/dev/null 2>"$work/time.txt"
  local end=$EPOCHREALTIME
  awk -F': ' -v start="$start" -v end="$end" '
    /Maximum resident set size/ { rss = $2 }
    END { printf "%d %.3f\n", rss, end - start }' "$work/time.txt"
}

# Prints "reads writes" for a run of the program on $1.
measure_calls() {
  strace -c -f -o "$work/strace.txt" "$things" <"$1" >/dev/null
  awk '$NF == "read" { r = $4 } $NF == "write" { w = $4 }
       END { print r + 0, w + 0 }' "$work/strace.txt"
}

read -r base_kib _ < <(measure_time "$work/quit")

printf '%-12s %12s %10s %16s %12s %9s %9s %8s\n' \
  input size wall_s rate peak_kib reads writes flushes
failed=0
for input in quit long_name long_search white_space session; do
  file=$work/$input
  bytes=$(stat -c %s "$file")
  read -r peak_kib wall < <(measure_time "$file")
  read -r reads writes < <(measure_calls "$file")
  if [[ $input == session ]]; then
    size="$commands cmds"
    rate=$(awk -v n="$commands" -v t="$wall" \
      'BEGIN { printf "%.0f cmds/s", (t > 0 ? n / t : 0) }')
  elif ((bytes < 1024 * 1024)); then
    size="$bytes B"
    rate=-
  else
    size="$((bytes / 1024 / 1024)) MB"
    rate=$(awk -v b="$bytes" -v t="$wall" \
      'BEGIN { printf "%.0f MB/s", (t > 0 ? b / 1048576 / t : 0) }')
  fi
  printf '%-12s %12s %10s %16s %12s %9s %9s %8s\n' \
    "$input" "$size" "$wall" "$rate" "$peak_kib" "$reads" "$writes" \
    "${flushes[$input]}"

  if ((peak_kib > base_kib + memory_slack_kib)); then
    echo "  MISSED: peak memory $peak_kib KiB is over $base_kib + $memory_slack_kib KiB"
    failed=1
  fi
  if ((bytes >= 64 * 1024 && bytes / reads < min_bytes_per_read)); then
    echo "  MISSED: $reads reads for $bytes bytes is not reading in blocks"
    failed=1
  fi
  if ((writes > flushes[$input])); then
    echo "  MISSED: $writes write calls for ${flushes[$input]} flushes"
    failed=1
  fi
done

if ((failed)); then
  echo "bench: a target was missed"
  exit 1
fi
echo "bench: every target met (memory within $memory_slack_kib KiB of $base_kib KiB)"
