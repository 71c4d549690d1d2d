#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists, after a ctest run, the tests it skipped and why, so that whoever
# runs `make test` sees which checks did not run, because a tool such as
# strace or lintian is missing, say. Both come from ctest's JUnit report,
# BUILD_DIR/junit.xml (ctest --output-junit): a skipped test has
# status="notrun" and a <skipped> whose message names the rule that
# skipped it (SKIP_RETURN_CODE=77, or SKIP_REGULAR_EXPRESSION_MATCHED for
# GoogleTest's), where a test that could not run at all, such as one whose
# fixture failed, names its fault instead and is no skip. Its reason is in
# the test's output, the <system-out> beside it: the line a shell test's
# `skip` prints, "SKIPPED: REASON", or, for GTEST_SKIP(), the lines after
# "FILE:LINE: Skipped" up to "[  SKIPPED ]", joined into one. Each --also
# WHAT adds a line of its own first, for what was skipped outside ctest;
# then one line is printed for each skip, sorted. When nothing was
# skipped, a line says so.
#
# Usage: skipped_tests.sh [--also WHAT]... BUILD_DIR...
set -euo pipefail

also=()
while (($# >= 2)) && [[ $1 == --also ]]; do
  also+=("$2")
  shift 2
done

# Prints "NAME: REASON" for each test that the JUnit report $1 gives as
# skipped.
skips_in() {
  awk '
    function unescape(text) {
      gsub(/&lt;/, "<", text)
      gsub(/&gt;/, ">", text)
      gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text)
      gsub(/&amp;/, "\\&", text)
      return text
    }
    function report() {
      if (skipped) {
        print unescape(name) ": " (reason == "" ? "(no reason given)" : reason)
      }
      name = ""; skipped = 0; reason = ""; inOutput = 0; inGtestReason = 0
    }
    /<testcase / {
      report()
      if (/ status="notrun"/ && match($0, /name="[^"]*"/)) {
        name = substr($0, RSTART + 6, RLENGTH - 7)
      }
      next
    }
    name == "" { next }
    /<skipped message="SKIP_/ { skipped = 1; next }
    /<\/testcase>/ { report(); next }
    {
      line = $0
      if (sub(/^[ \t]*<system-out>/, "", line)) { inOutput = 1 }
      if (!inOutput) { next }
      if (sub(/<\/system-out>.*/, "", line)) { inOutput = 0 }
      line = unescape(line)
      if (inGtestReason) {
        if (line ~ /^\[  SKIPPED \]/) {
          inGtestReason = 0
        } else if (line != "") {
          reason = reason (reason == "" ? "" : " ") line
        }
      } else if (reason == "" && line ~ /^SKIPPED: /) {
        reason = substr(line, 10)
      } else if (reason == "" && line ~ /:[0-9]+: Skipped$/) {
        inGtestReason = 1
      }
    }
    END { report() }
  ' "$1"
}

skips=$(
  for what in "${also[@]}"; do
    echo "skipped: $what"
  done
  for build in "$@"; do
    [[ -f $build/junit.xml ]] || continue
    skips_in "$build/junit.xml" | sed 's/^/skipped: /'
  done | LC_ALL=C sort
)
echo "${skips:-no test was skipped}"
