#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists, after a ctest run, the tests it skipped and why, so that whoever
# runs `make test` sees which checks did not run, because a tool such as
# strace or lintian is missing, say. ctest decides which tests were
# skipped, and says so in its JUnit report, BUILD_DIR/junit.xml (ctest
# --output-junit), as status="notrun"; each skipped test writes its reason
# into BUILD_DIR/skipped/NAME (test_helpers.sh's `skip`, and
# tests/gtest_main.cpp for GTEST_SKIP()). Each --also WHAT adds a line of
# its own, for what was skipped outside ctest. One line is printed for
# each skip, sorted; when nothing was skipped, a line says so.
#
# Usage: skipped_tests.sh [--also WHAT]... BUILD_DIR...
set -euo pipefail

also=()
while (($# >= 2)) && [[ $1 == --also ]]; do
  also+=("$2")
  shift 2
done

skips=$(
  for what in "${also[@]}"; do
    echo "skipped: $what"
  done
  for build in "$@"; do
    [[ -f $build/junit.xml ]] || continue
    { grep -o '<testcase name="[^"]*"[^>]* status="notrun"' "$build/junit.xml" || true; } |
      sed 's/^<testcase name="\([^"]*\)".*/\1/' |
      while IFS= read -r name; do
        reason="(no reason given)"
        file=$build/skipped/${name//\//_}
        if [[ -s $file ]]; then
          reason=$(<"$file")
        fi
        echo "skipped: $name: $reason"
      done
  done | LC_ALL=C sort
)
echo "${skips:-no test was skipped}"
