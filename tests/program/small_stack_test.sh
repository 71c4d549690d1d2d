#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program needs no large stack: with a stack limit of 16 KiB, at which
# cat runs too, it gives every scripted dialogue's transcript, and reads a
# long name, several input blocks long, to its end. The stack is limited
# under an empty environment: the environment of a program is kept on its
# stack too, and a large one alone can use up 16 KiB.
#
# Usage: small_stack_test.sh PROGRAM DIALOGUE_DIR
set -euo pipefail

program=$1
dialogues=$2
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

stack_kib=16
bash=$(command -v bash)

# Runs the command $3... with the small stack, input from $1, output to $2,
# and prints its exit status.
status_with_small_stack() {
  local input=$1 output=$2 status=0
  shift 2
  # shellcheck disable=SC2016 # the inner shell expands them
  env -i "$bash" -c 'ulimit -s "$0" && exec "$@"' "$stack_kib" "$@" \
    <"$input" >"$output" 2>&1 || status=$?
  echo "$status"
}

# Runs the program with the small stack, input from $1, output to $2.
run_small() {
  local status
  status=$(status_with_small_stack "$1" "$2" "$program")
  ((status == 0)) || fail "$(basename "$1"): exit status $status with a $stack_kib KiB stack"
}

if [[ $(status_with_small_stack /dev/null /dev/null cat) != 0 ]]; then
  skip "even cat does not run with a $stack_kib KiB stack here"
fi

for input in "$dialogues"/*.in; do
  run_small "$input" "$work/output"
  compare "${input%.in}.out" "$work/output" \
    "$(basename "$input"): output differs with a $stack_kib KiB stack"
done

# A name of 200,000 characters is refused as too long, then "short" is
# entered and listed, as with the usual stack.
{
  printf '1\n5\n'
  head -c 200000 /dev/zero | tr '\0' n
  printf '\nshort\n3\n4\n'
} >"$work/long_name"
run_small "$work/long_name" "$work/output"
"$program" <"$work/long_name" >"$work/expected"
compare "$work/expected" "$work/output" \
  "the long name's dialogue differs with a $stack_kib KiB stack"
echo "every dialogue and a long name with a $stack_kib KiB stack"
