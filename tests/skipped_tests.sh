#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists, after a ctest run, the tests it skipped and why, so that whoever
# runs `make test` sees which checks did not run, because a tool such as
# strace or lintian is missing, say. ctest decides which tests were
# skipped, and says so in its JUnit report, BUILD_DIR/junit.xml (ctest
# --output-junit): status="notrun", with a <skipped> whose message names
# the rule that skipped it (SKIP_RETURN_CODE=77, or
# SKIP_REGULAR_EXPRESSION_MATCHED for GoogleTest's skips), where a test
# that could not run at all names its fault instead. Each skipped test
# writes its reason into BUILD_DIR/skipped/NAME (test_helpers.sh's `skip`,
# and tests/gtest_main.cpp for GTEST_SKIP()). Each --also WHAT adds a line
# of its own, for what was skipped outside ctest. One line is printed for
# each skip, sorted; when nothing was skipped, a line says so.
#
# Usage: skipped_tests.sh [--also WHAT]... BUILD_DIR...
set -euo pipefail

also=()
while (($# >= 2)) && [[ $1 == --also ]]; do
  also+=("$2")
  shift 2
done

# Prints the name of each test that the JUnit report $1 gives as skipped.
skipped_in() {
  awk '
    /<testcase / {
      name = ""
      if (/ status="notrun"/ && match($0, /name="[^"]*"/)) {
        name = substr($0, RSTART + 6, RLENGTH - 7)
      }
      next
    }
    name != "" && /<skipped message="SKIP_/ { print name; name = "" }
  ' "$1" | sed -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&lt;/</g' \
    -e 's/&gt;/>/g' -e 's/&amp;/\&/g'
}

skips=$(
  for what in "${also[@]}"; do
    echo "skipped: $what"
  done
  for build in "$@"; do
    [[ -f $build/junit.xml ]] || continue
    skipped_in "$build/junit.xml" | while IFS= read -r name; do
      # GoogleTest names a parameterised test's file without the value
      # that ctest's name ends with, and with each / as _.
      file=${name%%  # GetParam() = *}
      file=$build/skipped/${file//\//_}
      reason="(no reason given)"
      if [[ -s $file ]]; then
        reason=$(<"$file")
      fi
      echo "skipped: $name: $reason"
    done
  done | LC_ALL=C sort
)
echo "${skips:-no test was skipped}"
