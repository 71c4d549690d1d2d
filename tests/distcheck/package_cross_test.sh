#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Cross-builds the binary packages for arm64 into OUTPUT_DIR with
# tools/package.sh, from the last commit, as a packager would: with the
# cross and nocheck profiles, the flags Debian's tools give and none from
# the environment, and no tests. Then checks the build's output: blhc
# --all --arch=arm64 must find every hardening flag on every compile and
# link line, and every file of the program must be compiled with
# -fstack-clash-protection, which blhc does not look for.
#
# Usage: package_cross_test.sh OUTPUT_DIR
set -euo pipefail

output=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"
# A make of its own, not a part of a make that runs it.
unset MAKEFLAGS MFLAGS MAKELEVEL

require_command aarch64-linux-gnu-g++ crossbuild-essential-arm64
require_command blhc blhc

packager_environment
run_quietly "the arm64 package build" \
  "$(dirname "$0")/../../tools/package.sh" "$output" -a arm64 -Pcross,nocheck -B

log=$(find_built "$output" 'things_*_arm64.build')
blhc --all --arch=arm64 "$log" >"$work/blhc.txt" 2>&1 ||
  { cat "$work/blhc.txt" >&2; fail "blhc --all --arch=arm64 on $(basename "$log")"; }
echo "blhc --all --arch=arm64: every flag on every line of $(basename "$log")"

mapfile -t compiles < <(grep -E '^[^ ]*aarch64-linux-gnu-g\+\+ .* -c [^ ]*/src/[^ /]*\.cpp$' "$log")
((${#compiles[@]} >= 4)) || fail "the build's output compiles ${#compiles[@]} files of src/"
for compile in "${compiles[@]}"; do
  [[ $(last_option "$compile" '^-f(no-)?stack-clash-protection$') == \
    -fstack-clash-protection ]] ||
    fail "a file is compiled without stack clash protection: $compile"
done
echo "${#compiles[@]} files of src/ compiled for arm64 with -fstack-clash-protection"
