#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists, after a ctest run, the tests it skipped and why, so that whoever
# runs `make test` sees which checks did not run, because a tool such as
# strace or lintian is missing, say. Which tests were skipped, ctest says at
# the end of what it prints, kept in BUILD_DIR/ctest.log (ctest -O); the
# reasons are the tests' own, in their output in
# BUILD_DIR/Testing/Temporary/LastTest.log:
#   - a shell test that is skipped prints `SKIPPED: REASON` and exits 77;
#   - a GoogleTest test that is skipped gives its reason to GTEST_SKIP(),
#     which prints it between `FILE:LINE: Skipped` and `[  SKIPPED ]`;
#   - a test that passes with one of its checks left out prints
#     `skipped: WHAT AND WHY`, and is listed as skipped in part.
# A skipped test that gave no reason is listed too, as such. Each
# --also WHAT adds a line of its own, first, for what was skipped outside
# ctest. One line is printed for each skip, the whole tests before those
# skipped in part, each sorted by name; when nothing was skipped, a line
# says so. The caller removes both logs before running ctest, which
# writes them afresh only when it runs.
#
# Usage: skipped_tests.sh [--also WHAT]... BUILD_DIR...
set -euo pipefail

also=()
while (($# >= 2)) && [[ $1 == --also ]]; do
  also+=("$2")
  shift 2
done

# Prints `skipped: NAME: REASON` for each test that the ctest output $1
# names as skipped, with the reasons from the test log $2, and
# `skipped in part: NAME: REASON` for each test that passed with a check
# left out. ctest writes `Test Passed.` in the test log for a skipped test
# as for a passed one, or `Test Pass Reason:` when a regular expression
# decided (as GoogleTest's skips are found), and another result for one
# that failed, whose output then says nothing of skips.
skips_in() {
  awk '
    FNR == NR {
      if (/^The following tests did not run:$/) listing = 1
      else if (listing && sub(/ \(Skipped\)$/, "") && sub(/^\t *[0-9]+ - /, "")) skipped[$0] = 1
      next
    }
    /^[0-9]+\/[0-9]+ Test: / {
      sub(/^[0-9]+\/[0-9]+ Test: /, "")
      name = $0
      count = 0
      next
    }
    /^Output:$/ { output = 1; gtest = 0; next }
    /^<end of output>$/ { output = 0; next }
    !output {
      if ($0 == "Test Passed." || $0 == "Test Pass Reason:") {
        for (i = 1; i <= count; i++) {
          if (kind[i] == "whole" && name in skipped) {
            print "skipped: " name ": " reason[i]
            given[name] = 1
          } else if (kind[i] == "part" && !(name in skipped)) {
            print "skipped in part: " name ": " reason[i]
          }
        }
        count = 0
      }
      next
    }
    /^SKIPPED: / { kind[++count] = "whole"; reason[count] = substr($0, 10); next }
    /^skipped: / { kind[++count] = "part"; reason[count] = substr($0, 10); next }
    /: Skipped$/ { gtest = 1; text = ""; next }
    gtest && /^\[  SKIPPED \] / {
      if (text != "") { kind[++count] = "whole"; reason[count] = text }
      gtest = 0
      next
    }
    gtest && NF { text = text (text == "" ? "" : " ") $0 }
    END {
      for (name in skipped) {
        if (!(name in given)) print "skipped: " name ": (no reason given)"
      }
    }
  ' "$1" "$2"
}

skips=$(
  for what in "${also[@]}"; do
    echo "skipped: $what"
  done
  for build in "$@"; do
    output=$build/ctest.log
    log=$build/Testing/Temporary/LastTest.log
    if [[ -f $output && -f $log ]]; then
      skips_in "$output" "$log"
    fi
  done | LC_ALL=C sort -t : -k 1,1 -k 2
)
if [[ -n $skips ]]; then
  echo "$skips"
else
  echo "no test was skipped"
fi
