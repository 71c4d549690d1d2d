#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of the optimised things program on large and long inputs, each
# measured side by side with a floor in the same run, since absolute times
# on a shared machine vary from run to run.
#
#   - A 100 MB name, a 100 MB search word, 100 MB of spaces and 100 MB of
#     mixed white space, each against `cat` reading the same input: at most
#     2 times its CPU time.
#   - A session of 100,000 menu commands, against bench/write_floor.cpp,
#     which makes exactly the writes the program made, of the same sizes,
#     and nothing else: at most 1.3 times its CPU time.
#
# CPU time is user plus system time, the least of several runs that
# alternate with the floor's, so that a slow moment of a shared machine
# meets both alike, and the least of each is what the machine gives at its
# quietest. A ratio over its target is measured again, up to three times in
# all, and the best measurement counts. Each input also has three targets
# of its own:
#   - peak resident memory within 1 MiB of a run that only chooses 4
#     (/usr/bin/time -v),
#   - standard input read in blocks of 64 KiB, at least half a block per
#     read on average,
#   - exactly one write call (write or writev) for each flush the dialogue
#     asks for: one before each read, one after each listing heading, one at
#     the end (both counted with strace; where it cannot trace, the
#     benchmark says so in one line and stops).
# Exits with status 1 if any target is missed.
#
# Usage: bench/run.sh [path/to/things]
# Without a path it builds the optimised program with `make build`.
# BENCH_MB (default 100) sets the size of the large inputs in megabytes,
# BENCH_COMMANDS (default 100000) the number of menu commands in the
# session, BENCH_RUNS (default 11) how many runs of each are timed.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb=${BENCH_MB:-100}
commands=${BENCH_COMMANDS:-100000}
runs=${BENCH_RUNS:-11}
memory_slack_kib=1024
# Fewer bytes than this per read on average is not reading whole blocks.
min_bytes_per_read=32768
cat_ratio_target=2
floor_ratio_target=1.3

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

# Every run happens on one processor, the last this script may use, so that
# the program and its floor meet the same caches and the scheduler moves
# neither of them midway.
if command -v taskset >/dev/null; then
  processor=$(taskset -cp $$ | sed 's/.*[ ,-]//')
  taskset -cp "$processor" $$ >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/things-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

"${CXX:-c++}" -O2 -o "$work/write_floor" bench/write_floor.cpp
"${CXX:-c++}" -O2 -o "$work/cpu_time" bench/cpu_time.cpp

# The session's floor makes the writes strace saw the program make.
if ! strace -o /dev/null true 2>/dev/null; then
  echo "bench: strace cannot trace here (is ptrace allowed?); nothing measured" >&2
  exit 2
fi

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

# Spaces and some of every other white space, then the end of input.
{ head -c "$((size_mb * 1024 * 1024 - 6))" /dev/zero | tr '\0' ' '
  printf '\t\n\v\f\r\n'; } >"$work/white_space"
flushes[white_space]=2  # the choice, the end

# White space of four kinds in turn, " \t\r\n", then the end of input.
{ yes $' \t\r' || true; } | head -c "$((size_mb * 1024 * 1024))" >"$work/mixed_space"
flushes[mixed_space]=2  # the choice, the end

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

# Prints the CPU seconds, user and system, of one run of a command with
# standard input from $1 and standard output to /dev/null, to the
# microsecond (bench/cpu_time.cpp).
cpu_seconds() {
  "$work/cpu_time" "$@"
}

# Prints "things_seconds floor_seconds", the least CPU time of `runs` runs
# of the program on $1, interleaved with as many runs of the floor command
# on the same input.
cpu_side_by_side() {
  local input=$1
  shift
  local best_things=999 best_floor=999 t f
  for ((i = 0; i < runs; i++)); do
    # Each goes first every other time, so neither always follows the other.
    if ((i % 2)); then
      f=$(cpu_seconds "$input" "$@")
      t=$(cpu_seconds "$input" "$things")
    else
      t=$(cpu_seconds "$input" "$things")
      f=$(cpu_seconds "$input" "$@")
    fi
    best_things=$(awk -v a="$best_things" -v b="$t" 'BEGIN { print (b < a ? b : a) }')
    best_floor=$(awk -v a="$best_floor" -v b="$f" 'BEGIN { print (b < a ? b : a) }')
  done
  echo "$best_things $best_floor"
}

# Prints the peak resident memory in KiB of a run of the program on $1.
peak_kib() {
  /usr/bin/time -v "$things" <"$1" >/dev/null 2>"$work/time.txt"
  awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt"
}

# Prints "reads writes" for a run of the program on $1: its read calls on
# standard input and its write and writev calls on standard output, a
# writev counting as one write. The sizes of the writes are kept in
# $work/sizes.
count_calls() {
  strace -e trace=read,write,writev -e signal=none -o "$work/strace.txt" \
    "$things" <"$1" >/dev/null
  sed -nE 's/^writev?\(1, .*= ([0-9]+)$/\1/p' "$work/strace.txt" >"$work/sizes"
  awk '/^read\(0,/ { r++ } /^writev?\(1,/ { w++ } END { print r + 0, w + 0 }' \
    "$work/strace.txt"
}

base_kib=$(peak_kib "$work/quit")

printf '%-12s %12s %9s %12s %9s %6s %7s %10s %8s %8s %8s\n' \
  input size cpu_s floor floor_s ratio target peak_kib reads writes flushes
failed=0
for input in quit long_name long_search white_space mixed_space session; do
  file=$work/$input
  bytes=$(stat -c %s "$file")
  read -r reads writes < <(count_calls "$file")
  if [[ $input == session ]]; then
    size="$commands cmds"
    floor=write_floor
    floor_command=("$work/write_floor" "$work/sizes")
    target=$floor_ratio_target
  else
    if ((bytes < 1024 * 1024)); then
      size="$bytes B"
    else
      size="$((bytes / 1024 / 1024)) MB"
    fi
    floor="cat"
    floor_command=(cat)
    target=$cat_ratio_target
  fi
  ratio=
  for ((attempt = 0; attempt < 3; attempt++)); do
    read -r t f < <(cpu_side_by_side "$file" "${floor_command[@]}")
    # A floor too quick to time counts as a millisecond.
    r=$(awk -v a="$t" -v b="$f" 'BEGIN { printf "%.3f", a / (b < 0.001 ? 0.001 : b) }')
    if [[ -z $ratio ]] || awk -v r="$r" -v best="$ratio" 'BEGIN { exit !(r < best) }'; then
      ratio=$r cpu=$t floor_cpu=$f
    fi
    if [[ $input == quit ]] ||
      awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r <= t) }'; then
      break
    fi
  done
  peak=$(peak_kib "$file")
  printf '%-12s %12s %9s %12s %9s %6s %7s %10s %8s %8s %8s\n' \
    "$input" "$size" "$cpu" "$floor" "$floor_cpu" "$ratio" "<=$target" \
    "$peak" "$reads" "$writes" "${flushes[$input]}"

  if [[ $input != quit ]] &&
    awk -v r="$ratio" -v t="$target" 'BEGIN { exit !(r > t) }'; then
    echo "  MISSED: $ratio times the CPU time of $floor, over $target"
    failed=1
  fi
  if ((peak > base_kib + memory_slack_kib)); then
    echo "  MISSED: peak memory $peak KiB is over $base_kib + $memory_slack_kib KiB"
    failed=1
  fi
  if ((bytes >= 64 * 1024 && bytes / reads < min_bytes_per_read)); then
    echo "  MISSED: $reads reads for $bytes bytes is not reading whole blocks"
    failed=1
  fi
  if ((writes != flushes[$input])); then
    echo "  MISSED: $writes write calls for ${flushes[$input]} flushes"
    failed=1
  fi
done

if ((failed)); then
  echo "bench: a target was missed"
  exit 1
fi
echo "bench: every target met (memory within $memory_slack_kib KiB of $base_kib KiB)"
