#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cross_dialogues.sh runs a run once more where Wine failed to start, and
# only there: under an emulator that runs the program but fails the runs
# it is told to, as Wine fails to start or as the program fails, a run
# that failed as Wine does passes the second time, in a dialogue and in a
# file that must be left just after choice 4, and says so; a second such
# failure in a row, or a failure of the program, fails the check. The
# transcripts awaited are what the program itself writes for each input:
# this checks the runs made once more, and the dialogue tests the
# transcripts, so a change of what the program writes fails those alone.
#
# Usage: cross_retry_test.sh PROGRAM CROSS_DIALOGUES_SCRIPT DIALOGUE_DIR
set -euo pipefail

program=$1
script=$2
dialogues=$3
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

mkdir "$work/dialogues"
for input in "$dialogues"/*.in; do
  name=$(basename "$input" .in)
  cp "$input" "$work/dialogues/"
  status=0
  "$program" <"$input" >"$work/dialogues/$name.out" || status=$?
  ((status == 0)) || fail "the program exited with status $status on $name.in"
done
dialogues=$work/dialogues

wine_failure='err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018'
# Counts its runs in RUN_COUNT and fails those in FAILING_RUNS, saying
# FAILURE on standard error.
cat >"$work/emulator" <<'EOF'
#!/usr/bin/env bash
run=$(($(cat "$RUN_COUNT") + 1))
echo "$run" >"$RUN_COUNT"
if [[ " $FAILING_RUNS " == *" $run "* ]]; then
  echo "$FAILURE" >&2
  exit 1
fi
exec "$@"
EOF
chmod +x "$work/emulator"

count=$(find "$dialogues" -name '*.in' | wc -l)
# Each case: the runs that fail, what they say, the status awaited of the
# check, and how many runs it makes once more. The dialogues come first,
# then the files left just after choice 4.
cases=(
  "2 $((count + 3))" "$wine_failure" 0 2
  "2 3" "$wine_failure" 1 1
  "2" "error: the program failed" 1 0
)
for ((i = 0; i < ${#cases[@]}; i += 4)); do
  echo 0 >"$work/count"
  status=0
  # Its own work folder lies in this one.
  THINGS_SCRATCH_DIR=$work RUN_COUNT=$work/count FAILING_RUNS=${cases[i]} \
    FAILURE=${cases[i + 1]} bash "$script" "$dialogues" "$work/emulator" "$program" >"$work/out" 2>&1 ||
    status=$?
  again=$(grep -c 'the run is made once more' "$work/out" || true)
  if ((status != cases[i + 2] || again != cases[i + 3])); then
    cat "$work/out"
    fail "runs ${cases[i]} failing with \"${cases[i + 1]}\": awaited status" \
      "${cases[i + 2]} and ${cases[i + 3]} runs made once more, got status $status and $again"
  fi
done
echo "a run is made once more where Wine failed to start, and only there"
