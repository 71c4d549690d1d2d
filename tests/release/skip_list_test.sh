#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The list of skips that the Makefile's test targets end with reads ctest's
# own JUnit report: a small project's tests, run by this ctest, skip as the
# shell tests and GoogleTest's do, with reasons that the report escapes or
# that span lines, and beside them a test that passes, one that fails and
# one that cannot run because its fixture failed, none of which is a skip.
#
# Usage: skip_list_test.sh SKIPPED_TESTS_SCRIPT
set -euo pipefail

list=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

project=$work/project
mkdir -p "$project"
cat >"$project/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.22)
project(skips NONE)
enable_testing()
function(script_test name text status)
  add_test(NAME ${name}
    COMMAND sh -c [=[printf '%b' "$1"; exit "$2"]=] sh "${text}" ${status})
endfunction()
script_test(Shell.Escaped [[SKIPPED: a <tag> & "quotes" 'too'\n]] 77)
script_test(Shell.NoReason [[SKIPPED: \n]] 77)
script_test(Gtest.TwoLines [[x.cpp:7: Skipped\nfirst line\nsecond line\n\n[  SKIPPED ] Gtest.TwoLines (0 ms)\n]] 0)
script_test(Gtest.NoMessage [[x.cpp:9: Skipped\n\n[  SKIPPED ] Gtest.NoMessage (0 ms)\n]] 0)
script_test(Plain.Passes [[SKIPPED: only printed\n]] 0)
script_test(Plain.Fails [[SKIPPED: only printed\n]] 1)
script_test(Fixture.Fails "" 1)
script_test(Fixture.Needed [[SKIPPED: never runs\n]] 77)
set_tests_properties(Shell.Escaped Shell.NoReason Fixture.Needed
  PROPERTIES SKIP_RETURN_CODE 77)
set_tests_properties(Gtest.TwoLines Gtest.NoMessage
  PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
set_tests_properties(Fixture.Fails PROPERTIES FIXTURES_SETUP broken)
set_tests_properties(Fixture.Needed PROPERTIES FIXTURES_REQUIRED broken)
EOF
run_quietly "configuring the project" cmake -S "$project" -B "$project/build"
# Two fail, one of them a fixture: ctest's status says so.
status=0
(cd "$project/build" && ctest --output-junit junit.xml) >"$work/ctest.log" 2>&1 ||
  status=$?
((status != 0)) || fail "ctest passed, with tests that fail"$'\n'"$(cat "$work/ctest.log")"

cat >"$work/expected" <<'EOF'
skipped: outside: what was left out
skipped: Gtest.NoMessage: (no reason given)
skipped: Gtest.TwoLines: first line second line
skipped: Shell.Escaped: a <tag> & "quotes" 'too'
skipped: Shell.NoReason: (no reason given)
EOF
bash "$list" --also "outside: what was left out" "$project/build" >"$work/listed"
compare "$work/expected" "$work/listed" "the list of skips differs"

# No report at all, or one without skips: nothing was skipped.
mkdir "$work/empty"
[[ $(bash "$list" "$work/empty") == "no test was skipped" ]] ||
  fail "a folder without a report lists skips: $(bash "$list" "$work/empty")"
echo "skips and their reasons read from ctest's report"
