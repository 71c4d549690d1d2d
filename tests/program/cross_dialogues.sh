#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a cross-built program under its emulator on every scripted dialogue
# and compares its output with the expected transcript. Windows writes its
# line ends as CRLF, so those are folded to LF before the comparison.
# Then checks that the program leaves the rest of a file exactly where its
# choice 4 ends, whatever line ends, Ctrl-Z characters and block edges come
# before or after it. Under Wine it also checks that a Ctrl-Z ends the
# input where it stands, a file's or a pipe's, with more than a block
# after it, and that a file is left there.
# Wine fails to start about once in 5,000 to 10,000 runs: it cannot map
# the page it shares with its server where that must go, and ends with
# status 1 before the program runs, having read and written nothing. Its
# error channel for virtual memory, kept on, says so on standard error
# ("err:virtual:virtual_alloc_first_teb wine: failed to map the shared
# user data: c0000018"); a run that fails with that, and only such a run,
# is run once more, and the output says so.
#
# Usage: cross_dialogues.sh DIALOGUE_DIR EMULATOR PROGRAM
set -euo pipefail

dialogues=$1
emulator=$2
program=$3
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"
# An emulator reserves the whole address space of its guest as it starts,
# 4 GiB for a 32-bit one, past the bound of address space that the tests
# take: it runs without it.
ulimit -S -v "$(ulimit -H -v)"

if [[ $emulator == wine ]]; then
  # A private Wine prefix, made on the first run, and no Wine chatter but
  # its errors of virtual memory, which a passing run has none of. (With
  # -all in it, Debian's wine does not print that wine32 is missing.)
  WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$program")" && pwd)/wine-prefix}
  export WINEPREFIX
  export WINEDEBUG=-all,err+virtual
  # One Wine server for all the runs, stopped at the end. Each run would
  # otherwise start one that stops a few seconds after it, and the next
  # run, meeting it as it stops, fails at once ("wine client error:0:
  # recvmsg: Connection reset by peer"), with no output and status 1.
  mkdir -p "$WINEPREFIX"
  wineserver -w
  wineserver -p
  trap 'wineserver -k 2>/dev/null || true; remove_work' EXIT
fi

# What this script prints, whatever a run's own output goes to.
exec 3>&1
# Runs the program under the emulator on the standard streams it is given,
# and returns its status. A run in which Wine failed to start (see above)
# is run once more, on the same streams, which it left as they were.
run_program() {
  local status=0
  "$emulator" "$program" 2>"$work/run_errors" || status=$?
  if ((status != 0)) && grep -qF 'failed to map the shared user data' "$work/run_errors"; then
    echo "$emulator failed to start, status $status, so the run is made once more:" \
      "$(head -1 "$work/run_errors")" >&3
    status=0
    "$emulator" "$program" 2>"$work/run_errors" || status=$?
  fi
  cat "$work/run_errors" >&2
  return "$status"
}

count=0
failed=0
for input in "$dialogues"/*.in; do
  name=$(basename "$input" .in)
  status=0
  run_program <"$input" >"$work/raw" 2>"$work/errors" || status=$?
  sed 's/\r$//' "$work/raw" >"$work/output"
  if ((status != 0)) || ! cmp -s "$work/output" "${input%.in}.out"; then
    echo "FAIL: $name (status $status)"
    head -5 "$work/errors"
    diff <(cat -A "${input%.in}.out") <(cat -A "$work/output") | head -20 || true
    failed=$((failed + 1))
  fi
  count=$((count + 1))
done
if ((failed)); then
  fail "$failed of $count dialogues differ under $emulator"
fi
echo "$count dialogues match under $emulator"

# Runs the program on a file of each case of `cases`, a pair of texts: the
# input up to where it stops reading, then what must be left of the file.
# Fails unless it exits with 0 and leaves that of every file, which the
# report calls $1.
check_left() {
  local i status unread=0 files=$((${#cases[@]} / 2))
  for ((i = 0; i < ${#cases[@]}; i += 2)); do
    printf '%s%s' "${cases[i]}" "${cases[i + 1]}" >"$work/input"
    printf '%s' "${cases[i + 1]}" >"$work/expected"
    status=0
    { run_program >/dev/null 2>&1 || status=$?; cat >"$work/left"; } <"$work/input"
    if ((status != 0)) || ! cmp -s "$work/left" "$work/expected"; then
      echo "FAIL: case $((i / 2 + 1)) (status $status): left $(stat -c %s "$work/left")" \
        "bytes where $(stat -c %s "$work/expected") were due; they start with:"
      head -c 40 "$work/left" | od -c | head -3
      unread=$((unread + 1))
    fi
  done
  if ((unread)); then
    fail "$unread of $files files were not left $1 under $emulator"
  fi
  echo "$files files left $1 under $emulator"
}

# Each case is the input up to the end of its choice 4, then what must be
# left of the file.
printf -v blank_lines '\r\n%.0s' {1..40000}
printf -v spaces '%70000s' ''
letters=$(head -c 100000 /dev/zero | tr '\0' x)
cases=(
  '1 5 abc 4' $'\nrest\n'
  '4' $'\nline2\nline3\x1atail'
  '1 5 abc 4' $'\n\x1a'"$letters"
  $'1\r\n5\r\nabc\r\n4' $'\r\nrest\r\n'
  $'1\r\n5\r\nabc\r\n4' $'\r\n\x1a\r\n'"$letters"
  "${blank_lines}4" $'\r\ntail\r\n'
  "${spaces}1 7 fig 4" $'\r\n\x1a'"$letters"
  '4' $'\x1atail'
  $'1\r\n5\r\nabc\r\n4' $'\x1a\r\n'
  # The CR of the CR LF after the 4 is the last byte of the first block.
  "${spaces:0:65534}4" $'\r\ntail'
  # The Ctrl-Z is the first byte of the second block.
  "${spaces:0:65535}4" $'\x1atail'
)
check_left "just after choice 4"

[[ $emulator == wine ]] || exit 0
# On Windows a Ctrl-Z ends the input where it stands, and a file is left
# there: each case is the input up to it, then the Ctrl-Z and the rest.
cases=(
  # A number that the end of the first block cuts, and a Ctrl-Z after it.
  "1${spaces:0:65533}12" $'\x1a3 abc 3 4'
  # A Ctrl-Z in the middle of a name.
  '1 5 ab' $'\x1acd 3 4'
)
check_left "at their Ctrl-Z"
# The transcript of every dialogue is its own with a Ctrl-Z and more than
# a block after its input, which would enter and list another thing, from
# a file and from a pipe; and the file is left as at its end, then the
# Ctrl-Z and all after it.
after=$'\x1a'"$spaces"$'1 6 def 3 4\n'
stopped=0
for input in "$dialogues"/*.in; do
  name=$(basename "$input" .in)
  { run_program >/dev/null 2>&1 || true; cat >"$work/left"; } <"$input"
  printf '%s' "$after" >>"$work/left"
  { cat "$input" && printf '%s' "$after"; } >"$work/input"
  for how in file pipe; do
    status=0
    if [[ $how == file ]]; then
      { run_program >"$work/raw" 2>/dev/null || status=$?; cat >"$work/rest"; } \
        <"$work/input"
    else
      # shellcheck disable=SC2002 # the input must be a pipe
      cat "$work/input" | run_program >"$work/raw" 2>/dev/null || status=$?
      cp "$work/left" "$work/rest"
    fi
    sed 's/\r$//' "$work/raw" >"$work/output"
    if ((status != 0)) || ! cmp -s "$work/output" "${input%.in}.out" ||
      ! cmp -s "$work/rest" "$work/left"; then
      echo "FAIL: $name with a Ctrl-Z and more after its input, from a $how (status $status)"
      diff <(cat -A "${input%.in}.out") <(cat -A "$work/output") | head -10 || true
      stopped=$((stopped + 1))
    fi
  done
done
if ((stopped)); then
  fail "$stopped of $((2 * count)) runs of the dialogues did not end at a Ctrl-Z under $emulator"
fi
echo "$count dialogues end at a Ctrl-Z under $emulator, from a file and from a pipe"
