#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a cross-built program under its emulator on every scripted dialogue
# and compares its output with the expected transcript. Windows writes its
# line ends as CRLF, so those are folded to LF before the comparison.
#
# Usage: cross_dialogues.sh DIALOGUE_DIR EMULATOR PROGRAM
set -euo pipefail

dialogues=$1
emulator=$2
program=$3
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

if [[ $emulator == wine ]]; then
  # A private Wine prefix, made on the first run, and no Wine chatter.
  WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$program")" && pwd)/wine-prefix}
  export WINEPREFIX
  export WINEDEBUG=-all
fi

count=0
failed=0
for input in "$dialogues"/*.in; do
  name=$(basename "$input" .in)
  status=0
  "$emulator" "$program" <"$input" >"$work/raw" 2>"$work/errors" || status=$?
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
