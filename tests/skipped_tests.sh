#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists, after a ctest run, the tests it skipped and why, so that whoever
# runs `make test` sees which checks did not run, because a tool such as
# strace or lintian is missing, say. The reasons are the tests' own, read
# from each build folder's Testing/Temporary/LastTest.log:
#   - a shell test that is skipped prints `SKIPPED: REASON` and exits 77;
#   - a test that passes with one of its checks left out prints
#     `skipped: WHAT AND WHY`, and is listed as skipped in part;
#   - a GoogleTest test that is skipped gives its reason to GTEST_SKIP(),
#     which prints it between `FILE:LINE: Skipped` and `[  SKIPPED ]`.
# Each --also WHAT adds a line of its own, for what was skipped outside
# ctest. One line is printed for each skip, sorted; when nothing was
# skipped, a line says so. The caller removes the logs of earlier runs
# first: ctest writes its log afresh only when it runs.
#
# Usage: skipped_tests.sh [--also WHAT]... BUILD_DIR...
set -euo pipefail

also=()
while (($# >= 2)) && [[ $1 == --also ]]; do
  also+=("$2")
  shift 2
done

# Prints `skipped: NAME: REASON` and `skipped in part: NAME: REASON` for
# the log $1. A test's lines are printed once ctest has written its result:
# `Test Passed.`, which it writes for a skipped test too. A failed test is
# not skipped, whatever its output says.
skips_in() {
  awk '
    /^[0-9]+\/[0-9]+ Test: / {
      sub(/^[0-9]+\/[0-9]+ Test: /, "")
      name = $0
      found = ""
      next
    }
    /^Output:$/ { output = 1; gtest = 0; next }
    /^<end of output>$/ { output = 0; next }
    !output {
      if ($0 == "Test Passed.") printf "%s", found
      next
    }
    /^SKIPPED: / { found = found "skipped: " name ": " substr($0, 10) "\n"; next }
    /^skipped: / { found = found "skipped in part: " name ": " substr($0, 10) "\n"; next }
    /: Skipped$/ { gtest = 1; reason = ""; next }
    gtest && /^\[  SKIPPED \] / {
      found = found "skipped: " name ": " (reason == "" ? "(no reason given)" : reason) "\n"
      gtest = 0
      next
    }
    gtest && NF { reason = reason (reason == "" ? "" : " ") $0 }
  ' "$1"
}

skips=$(
  for what in "${also[@]}"; do
    echo "skipped: $what"
  done
  for build in "$@"; do
    log=$build/Testing/Temporary/LastTest.log
    if [[ -f $log ]]; then
      skips_in "$log"
    fi
  done | LC_ALL=C sort
)
if [[ -n $skips ]]; then
  echo "$skips"
else
  echo "no test was skipped"
fi
