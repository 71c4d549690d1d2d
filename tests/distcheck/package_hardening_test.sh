#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the packaged program is hardened and stripped, that the
# calls it leaves unfortified are those its lintian override explains,
# that its debug symbols are in things-dbgsym, that they record every unit
# of the program as compiled with stack clash, stack and control-flow
# protection, and that blhc finds every hardening flag on every compile
# and link line of the build's output.
#
# Usage: package_hardening_test.sh PACKAGE_DIR
set -euo pipefail

packages=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

require_command hardening-check devscripts
package=$(find_built "$packages" 'things_*.deb')

dpkg-deb -x "$package" "$work/unpacked"
binary=$work/unpacked/usr/bin/things
# Debian 12's C start files carry no control-flow marks, so the linker
# leaves them out of every program; the program's own code is checked for
# them below instead. hardening-check also wants at least one fortified
# call, but no copy of the program has a destination whose size the
# compiler sees: the console's buffers are in static storage, reached
# through the console, and a word goes into its caller's buffer. So its
# check is left out, and the compile commands are checked for the level
# below.
hardening-check --nocfprotection --nofortify "$binary" >"$work/hardening.txt" ||
  { cat "$work/hardening.txt" >&2; fail "hardening-check"; }
# The calls it lists as unprotected are the ones that the package's
# lintian override gives the reason for, and no others.
unprotected=$(hardening-check -v "$binary" 2>&1 |
  sed -n 's/^[[:space:]]*unprotected: //p' | sort | paste -sd ' ' || true)
[[ $unprotected == "memcpy memmove read" ]] ||
  fail "unprotected calls other than debian/things.lintian-overrides explains: $unprotected"
if [[ $(uname -m) == x86_64 ]]; then
  disassembly=$(objdump -d "$binary")
  # -fcf-protection: functions start with endbr64.
  grep -q endbr64 <<<"$disassembly" || fail "no control-flow protection"
fi
sections=$(readelf -S "$binary")
for section in .comment .debug_info .symtab; do
  grep -qF " $section " <<<"$sections" && fail "the program has a $section section"
done

debug=$(find "$packages" -maxdepth 1 -name 'things-dbgsym_*.deb' -print -quit)
[[ -n $debug ]] || fail "no things-dbgsym package"
build_id=$(readelf -n "$binary" 2>/dev/null | sed -n 's/^ *Build ID: //p')
[[ -n $build_id ]] || fail "the program has no build ID"
dpkg-deb -x "$debug" "$work/debug"
symbols=$work/debug/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
[[ -f $symbols ]] || fail "things-dbgsym has no symbols for build ID $build_id"
# In a string: grep -q on a pipe may quit before readelf is done.
grep -qF ' .debug_info ' <<<"$(readelf -S "$symbols")" ||
  fail "things-dbgsym's file holds no debug information"

# Stack clash protection probes only frames larger than a page, and the
# program may have none, so the code cannot show it. Instead, g++ records
# itself and its options in each unit's DW_AT_producer (-grecord-gcc-switches
# is its default); of the options of one kind, the last counts. (readelf
# complains that the debug file has no program interpreter, and goes on.)
readelf --debug-dump=info --dwarf-depth=1 "$symbols" >"$work/units.txt" \
  2>"$work/readelf.txt" || { cat "$work/readelf.txt" >&2; fail "readelf"; }
mapfile -t producers < <(sed -n 's/.*DW_AT_producer.*: \(GNU C++.*\)$/\1/p' \
  "$work/units.txt")
((${#producers[@]} > 0)) || fail "the debug symbols name no C++ compiler"
for producer in "${producers[@]}"; do
  [[ $(last_option "$producer" '^-f(no-)?stack-clash-protection$') == \
    -fstack-clash-protection ]] ||
    fail "a unit is built without stack clash protection: $producer"
  [[ $(last_option "$producer" '^-f(no-)?stack-protector(-.*)?$') == \
    -fstack-protector-strong ]] ||
    fail "a unit is built without -fstack-protector-strong: $producer"
  if [[ $(uname -m) == x86_64 ]]; then
    [[ $(last_option "$producer" '^-f(no-)?cf-protection(=.*)?$') =~ \
      ^-fcf-protection(=full)?$ ]] ||
      fail "a unit is built without control-flow protection: $producer"
  fi
done
echo "${#producers[@]} units built with stack clash protection and more"

# Every file of the program compiled optimised, with _FORTIFY_SOURCE at 3
# as the last word on it.
commands=$packages/compile_commands.json
[[ -f $commands ]] || fail "no compile commands of the package build"
# CMake quotes a path that holds a space or a ~, as \" in the JSON; the
# quotes go first, so that the file is found and each option starts a word.
mapfile -t compiles < <(sed 's/\\"//g' "$commands" |
  grep -E '"command": .* -c .*/src/[^ /"]*\.cpp"')
((${#compiles[@]} >= 4)) || fail "the compile commands name ${#compiles[@]} files of src/"
for compile in "${compiles[@]}"; do
  [[ $(last_option "$compile" '^-[DU]_FORTIFY_SOURCE(=.*)?$') == \
    -D_FORTIFY_SOURCE=3 ]] ||
    fail "a file is compiled without _FORTIFY_SOURCE=3: $compile"
  [[ $(last_option "$compile" '^-O') =~ ^-O[^0]$ ]] ||
    fail "a file is compiled without optimisation, which fortification needs: $compile"
  # The project adds only the protections that dpkg-buildflags leaves out.
  read -ra options <<<"$compile"
  repeated=$(printf '%s\n' "${options[@]}" |
    { grep -E '^-f(no-)?(stack-protector|stack-clash-protection|cf-protection|pie|PIE|file-prefix-map)' || true; } |
    sort | uniq -d)
  [[ -z $repeated ]] || fail "a file is compiled with $repeated more than once: $compile"
done
echo "${#compiles[@]} files compiled with _FORTIFY_SOURCE=3, each protection named once"

cat "$work/hardening.txt"

# Last, so that without blhc everything above is still checked before the
# test is reported as skipped. blhc also fails a build whose output hides
# the compile lines, or that has none.
require_command blhc blhc
log=$(find_built "$packages" 'things_*.build')
blhc --all "$log" >"$work/blhc.txt" 2>&1 ||
  { cat "$work/blhc.txt" >&2; fail "blhc --all on $(basename "$log")"; }
echo "blhc --all: every flag on every line of $(basename "$log")"
