#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of the optimised things program on large and long inputs. Its
# targets lie in counts of instructions, which are the same on every
# machine and in every run; times of the program beside a floor are kept as
# coarser targets, since how long the same instructions take, even next to
# a floor, depends on the processor (its caches, its branch prediction, the
# cost of a system call).
#
# What is counted where:
#   - `make bench` benches the release preset's program against every
#     target below, then the i386 cross build, build/i386/things, which has
#     no SSE2 and so scans with the standard C++ chunk tests; valgrind runs it
#     as it is on x86-64. Only its ceilings per byte gate, its own; its
#     other figures are only shown. Without Debian's i386 cross compiler
#     (g++-i686-linux-gnu) that part is left out, in one line that says so.
#   - Continuous integration (.ci/run) benches as well what is installed:
#     /usr/bin/things of the amd64 package that `make distcheck` built,
#     with the package's flags, unpacked, against every target.
#   - By hand, `bench/run.sh PATH` benches any of these; the processor the
#     program is built for, as readelf reads it, decides what gates.
#   - arm64 and s390x, which valgrind cannot run, are not benched. Under
#     qemu-user, `qemu-aarch64 -singlestep -d nochain,exec -D LOG PROGRAM
#     <INPUT` logs a line with "Trace" for each instruction the program
#     runs (qemu-s390x alike): the difference of the counts for a name of
#     100,000 bytes and one of 200,000, over 100,000, is a figure per byte.
#
# The inputs: a 100 MB name, a 100 MB search word, 100 MB of spaces,
# 100 MB of mixed white space (" \t\r\n" over and over), and a session of
# 100,000 menu commands that enters three things and then goes round a
# cycle of displays, listings, refused choices and a refused fourth thing.
#
# Instructions, as valgrind's callgrind counts them (its total Ir):
#   - to start and quit at once, a run that only chooses 4: no more than
#     cat takes to start, copy those two bytes and end, counted alike;
# and with the count of start-up taken out:
#   - per input byte, the name and the search word: at most 0.15 (aim
#     0.12); the spaces and the mixed white space: at most 0.45 (aim 0.4).
#     On i386: at most 1.7 (aim 1.2) and 2.4 (aim 1.8).
#     Start-up is the run that only chooses 4, taken from the count before
#     it is divided by the bytes; what is left does not depend on the size.
#   - per menu command: at most 750 (aim 600). It is the difference between
#     the session and one shorter by a whole number of cycles, about half,
#     divided by the difference in commands, so that start-up and the end
#     cancel out and every command of the cycle counts alike.
# Under valgrind the program runs on a processor that valgrind makes up, of
# a kind it chooses after the real one, and glibc picks its memcpy, strcmp
# and other string functions for that processor. The counted runs set
# GLIBC_TUNABLES so that glibc sees no feature those choices look at
# beyond the SSE2 of every x86-64 processor, and picks the same functions
# everywhere:
#   - ERMS: with it, memcpy copies blocks over a few KiB with `rep movsb`,
#     which callgrind counts as one instruction per byte, about five times
#     what the loop over SSE2 registers costs;
#   - AVX2, AVX and AVX_Fast_Unaligned_Load (which -AVX2 leaves on): the
#     32-byte versions, which valgrind offers only on a processor with AVX2;
#   - SSSE3, SSE4_1 and SSE4_2: strcmp's SSE4.2 version and memcpy's SSSE3
#     one, which glibc picks by the processor's model;
#   - AVX512F and AVX512VL: the 64-byte and EVEX versions, should a
#     valgrind ever offer AVX-512.
# The list ends in a comma: glibc 2.36 reads on past the end of the last
# name otherwise, into bytes that differ from run to run, and the count of
# start-up with them.
# Those runs also have no other environment (env -i), so that even the
# totals are the same for everyone: the size of the environment changes
# what start-up costs, and VALGRIND_OPTS or a ~/.valgrindrc could change
# what valgrind does.
#
# CPU time, user plus system, beside a floor measured in the same run, since
# absolute times on a shared machine vary from run to run:
#   - each large input against `cat` reading it: at most 2 times (aim 1.3);
#   - the session against bench/write_floor.cpp, which makes exactly the
#     writes the program made, of the same sizes, and nothing else: at most
#     1.5 times (aim 1.2).
# Each is the least of several runs that alternate with the floor's, so
# that a slow moment of a shared machine meets both alike, and the least of
# each is what the machine gives at its quietest. A ratio over its target is
# measured again, up to three times in all, and the best measurement counts.
# bench/cpu_time.cpp times each run, and gives its peak resident memory
# too. These runs have no other environment either: cat sets its locale
# from it, which takes memory, and the environment itself lies on the
# stack.
#
# Each input also has three targets of its own:
#   - peak resident memory, the least of those runs, within 1 MiB of the
#     run that only chooses 4, whose own peak is at most cat's on the same
#     input, the least of as many runs of each,
#   - standard input read in blocks of 64 KiB, at least half a block per
#     read on average,
#   - exactly one write call (write or writev) for each flush the dialogue
#     asks for: one before each read, one after each listing heading, one at
#     the end (both counted with strace; where it cannot trace, the
#     benchmark says so in one line and stops).
# The table shows, for each input, the CPU milliseconds of the program and
# of its floor and their ratio, the instructions of the whole run and per
# byte or command, each figure beside its target and aim, then the peak
# memory, the reads, the writes and the flushes. Below the run that only
# chooses 4, a row "cat" gives cat's instructions and peak memory on it.
# A target that does not gate shows "-" for its ceiling and aim.
# Exits with status 1 if any target is missed; aims are only shown.
#
# Usage: bench/run.sh [path/to/things]
# Without a path it builds the optimised program with `make build`.
# BENCH_MB (default 100) sets the size of the large inputs in megabytes,
# BENCH_COMMANDS (default 100000, at least 16) the number of menu commands
# in the session, BENCH_RUNS (default 11) how many runs of each are timed.
set -euo pipefail
cd "$(dirname "$0")/.."

size_mb=${BENCH_MB:-100}
commands=${BENCH_COMMANDS:-100000}
runs=${BENCH_RUNS:-11}
memory_slack_kib=1024
# Fewer bytes than this per read on average is not reading whole blocks.
min_bytes_per_read=32768
# Targets and aims: CPU time against the floor ...
cat_ratio_target=2
cat_ratio_aim=1.3
floor_ratio_target=1.5
floor_ratio_aim=1.2
# ... instructions per byte of a name or a search word, per byte of white
# space, and per menu command.
word_byte_target=0.15
word_byte_aim=0.12
space_byte_target=0.45
space_byte_aim=0.4
command_target=750
command_aim=600
# On i386 the same two per byte, which alone gate there (see above).
i386_word_byte_target=1.7
i386_word_byte_aim=1.2
i386_space_byte_target=2.4
i386_space_byte_aim=1.8
# What glibc may use in the counted runs: SSE2 alone (see above; the last
# comma is needed).
count_tunables=glibc.cpu.hwcaps=-AVX_Fast_Unaligned_Load,-AVX2,-AVX,-ERMS,-SSSE3,-SSE4_1,-SSE4_2,-AVX512F,-AVX512VL,

# Each tool needed, with the Debian package that has it.
for needed in strace:strace valgrind:valgrind readelf:binutils; do
  if ! command -v "${needed%%:*}" >/dev/null; then
    echo "bench: ${needed%%:*} is needed (Debian package ${needed#*:})" >&2
    exit 2
  fi
done
if ((commands < 16)); then
  echo "bench: BENCH_COMMANDS must be at least 16" >&2
  exit 2
fi

if [[ $# -ge 1 ]]; then
  things=$1
else
  make --no-print-directory build >/dev/null
  things=build/release/things
fi

# Which targets gate: all of them, or on i386 the per-byte ceilings alone,
# its own, with every other figure only shown.
gated=all
label=
if [[ $(readelf -h "$things" | sed -n 's/^ *Machine: *//p') == 'Intel 80386' ]]; then
  gated=per-byte
  label="i386, per byte: "
  word_byte_target=$i386_word_byte_target word_byte_aim=$i386_word_byte_aim
  space_byte_target=$i386_space_byte_target space_byte_aim=$i386_space_byte_aim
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

# The session's floor makes the writes strace saw the program make.
"${CXX:-c++}" -O2 -o "$work/write_floor" bench/write_floor.cpp
"${CXX:-c++}" -O2 -o "$work/cpu_time" bench/cpu_time.cpp

if ! strace -o /dev/null true 2>/dev/null; then
  echo "bench: strace cannot trace here (is ptrace allowed?); nothing measured" >&2
  exit 2
fi
if ! valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=/dev/null \
  true 2>/dev/null; then
  echo "bench: valgrind cannot run here; nothing measured" >&2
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

# Writes a session of $1 menu commands to the file $2: three things
# entered, then a cycle of displays, listings, refused choices and a refused
# fourth thing, then 4. Prints the flushes it asks for, which the awk script
# counts for each command as it writes it.
write_session() {
  awk -v commands="$1" -v out="$2" '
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
  }'
}
flushes[session]=$(write_session "$commands" "$work/session")
# The session shorter by whole cycles of 8, about half as long.
cycles=$((commands / 16))
short_commands=$((commands - 8 * cycles))
write_session "$short_commands" "$work/short_session" >/dev/null

# Appends to $work/runs a line "ATTEMPT WHO SECONDS KIB" for one run of
# the command $3... on $1, WHO being $2: its CPU seconds, user and system,
# to the microsecond, and its peak resident memory (bench/cpu_time.cpp),
# with no other environment.
timed_run() {
  local input=$1 who=$2 figures
  shift 2
  figures=$(env -i "$work/cpu_time" "$input" "$@")
  echo "$attempt $who $figures" >>"$work/runs"
}

# Times `runs` runs of the program on $1, interleaved with as many runs of
# the floor command $2... on the same input.
time_side_by_side() {
  local input=$1 i
  shift
  for ((i = 0; i < runs; i++)); do
    # Each goes first every other time, so neither always follows the other.
    if ((i % 2)); then
      timed_run "$input" floor "$@"
      timed_run "$input" things "$things"
    else
      timed_run "$input" things "$things"
      timed_run "$input" floor "$@"
    fi
  done
}

# Prints the instructions callgrind counts in a run of the program, or of
# the command $2..., on $1, with glibc's choice of functions pinned and no
# other environment (see above).
instructions() {
  local input=$1
  shift
  (($#)) || set -- "$things"
  env -i GLIBC_TUNABLES="$count_tunables" "$(command -v valgrind)" \
    --tool=callgrind --callgrind-out-file=/dev/null \
    --log-file="$work/callgrind.txt" "$@" <"$input" >/dev/null
  if ! sed -nE 's/^==[0-9]+== Collected : ([0-9]+)$/\1/p' "$work/callgrind.txt" | grep .; then
    echo "bench: callgrind counted nothing on $1" >&2
    exit 2
  fi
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

start_instructions=$(instructions "$work/quit")
cat_instructions=$(instructions "$work/quit" "$(command -v cat)")
quit_bytes=$(stat -c %s "$work/quit")

# One line of the table.
row_format='%-12s %12s %8s %-11s %8s %6s %4s %4s %12s %10s %5s %5s %8s %6s %6s %7s\n'

# Writes the rows of the input `input` to $work/row, with a line "MISSED:
# ..." under them for each target missed, from the figures measured and the
# runs in $work/runs; prints "MET PEAK FLOOR_PEAK": MET is 1 when the ratio
# of CPU time is within its target, or has none, and the peaks are the
# least of the program's runs and of the floor's. Of the attempts, the one
# of the lowest ratio counts.
row_figures() {
  awk -v input="$input" -v size="$size" -v floor="$floor" -v count="$count" \
    -v per_from="$per_from" -v per_over="$per_over" -v per_format="$per_format" \
    -v unit="$unit" -v target="$target" -v aim="$aim" \
    -v per_target="$per_target" -v per_aim="$per_aim" \
    -v bytes="$bytes" -v reads="$reads" -v writes="$writes" \
    -v flushes="${flushes[$input]}" -v min_bytes_per_read="$min_bytes_per_read" \
    -v base_kib="${base_kib:-}" -v slack_kib="$memory_slack_kib" \
    -v cat_instructions="$cat_instructions" -v gated="$gated" -v format="$row_format" \
    -v out="$work/row" '
  function least(array, key, value) {
    if (!(key in array) || value < array[key]) array[key] = value
  }
  { least(seconds, $1 " " $2, $3); least(kib, $2, $4); attempts[$1] }
  END {
    for (a = 1; a in attempts; a++) {
      f = seconds[a " floor"]
      # A floor too quick to time counts as a millisecond.
      r = sprintf("%.3f", seconds[a " things"] / (f < 0.001 ? 0.001 : f))
      if (a == 1 || r + 0 < ratio + 0) {
        ratio = r; chosen = a
      }
    }
    peak = kib["things"]
    ms = sprintf("%.1f", seconds[chosen " things"] * 1000)
    floor_ms = sprintf("%.1f", seconds[chosen " floor"] * 1000)
    # A target that does not gate shows "-" for its ceiling and aim, and
    # no line when its figure is over.
    all = gated == "all"
    if (!all) {
      target = "-"; aim = "-"
      if (unit != "byte") {
        per_target = "-"; per_aim = "-"
      }
    }
    # The run that only chooses 4 is start-up itself: its targets are the
    # instructions and peak memory of cat, with no target of time.
    if (input == "quit") {
      per = "-"; target = "-"; aim = "-"; per_target = "-"; per_aim = "-"
    } else {
      per = sprintf(per_format, per_over ? (count - per_from) / per_over : 0)
    }
    printf format, input, size, ms, floor, floor_ms, ratio, target, aim, count, \
      per (input == "quit" ? "" : unit == "byte" ? "/B" : "/cmd"), per_target, \
      per_aim, peak, reads, writes, flushes > out
    if (input == "quit") {
      printf format, "  cat", size, "-", "-", "-", "-", "-", "-", cat_instructions, \
        "-", "-", "-", kib["floor"], "-", "-", "-" > out
      if (all && count > cat_instructions + 0)
        printf "  MISSED: %s instructions to start and quit, over cat\047s %s\n", \
          count, cat_instructions > out
      if (all && peak > kib["floor"])
        printf "  MISSED: peak memory %s KiB to start and quit, over cat\047s %s KiB\n", \
          peak, kib["floor"] > out
      base_kib = peak
    } else {
      if (target != "-" && ratio + 0 > target + 0)
        printf "  MISSED: %s times the CPU time of %s, over %s\n", ratio, floor, target > out
      if (per_target != "-" && per + 0 > per_target + 0)
        printf "  MISSED: %s instructions per %s, over %s\n", per, unit, per_target > out
    }
    if (all && peak > base_kib + slack_kib)
      printf "  MISSED: peak memory %s KiB is over %s + %s KiB\n", peak, base_kib, \
        slack_kib > out
    if (all && bytes >= 64 * 1024 && (reads == 0 || int(bytes / reads) < min_bytes_per_read + 0))
      printf "  MISSED: %s reads for %s bytes is not reading whole blocks\n", reads, bytes > out
    if (all && writes != flushes)
      printf "  MISSED: %s write calls for %s flushes\n", writes, flushes > out
    print (target == "-" || ratio + 0 <= target + 0), peak, kib["floor"]
  }' "$work/runs"
}

# shellcheck disable=SC2059 # the format is the table's own
printf "$row_format" input size ms floor floor_ms ratio max aim \
  instructions per max aim peak_kib reads writes flushes
failed=0
for input in quit long_name long_search white_space mixed_space session; do
  file=$work/$input
  bytes=$(stat -c %s "$file")
  read -r reads writes < <(count_calls "$file")
  count=$(instructions "$file")
  case $input in
    session)
      size="$commands cmds"
      floor=write_floor
      floor_command=("$work/write_floor" "$work/sizes")
      target=$floor_ratio_target aim=$floor_ratio_aim
      per_from=$(instructions "$work/short_session")
      per_over=$((commands - short_commands)) per_format=%.0f
      unit=command per_target=$command_target per_aim=$command_aim
      ;;
    *)
      if ((bytes < 1024 * 1024)); then
        size="$bytes B"
      else
        size="$((bytes / 1024 / 1024)) MB"
      fi
      floor="cat"
      floor_command=("$(command -v cat)")
      target=$cat_ratio_target aim=$cat_ratio_aim
      per_from=$start_instructions per_over=$((bytes - quit_bytes)) per_format=%.3f
      unit=byte
      if [[ $input == long_* ]]; then
        per_target=$word_byte_target per_aim=$word_byte_aim
      else
        per_target=$space_byte_target per_aim=$space_byte_aim
      fi
      ;;
  esac
  : >"$work/runs"
  for ((attempt = 1; attempt <= 3; attempt++)); do
    time_side_by_side "$file" "${floor_command[@]}"
    figures=$(row_figures)
    read -r met peak floor_peak <<<"$figures"
    if ((met)); then
      break
    fi
  done
  cat "$work/row"
  if grep -q '^  MISSED' "$work/row"; then
    failed=1
  fi
  if [[ $input == quit ]]; then
    base_kib=$peak cat_kib=$floor_peak
  fi
done

if ((failed)); then
  echo "bench: ${label}a target was missed"
  exit 1
fi
if [[ $gated != all ]]; then
  echo "bench: ${label}every target met (the other figures are only shown)"
  exit 0
fi
echo "bench: every target met (start-up within cat's $cat_instructions instructions and $cat_kib KiB; memory within $memory_slack_kib KiB of $base_kib KiB)"
