#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the packaged program is hardened and stripped, and that its
# debug symbols are in things-dbgsym.
#
# Usage: package_hardening_test.sh PACKAGE_DIR
set -euo pipefail

packages=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/test_helpers.sh"

require_command hardening-check devscripts
package=$(find_built "$packages" 'things_*.deb')

dpkg-deb -x "$package" "$work/unpacked"
binary=$work/unpacked/usr/bin/things
# Debian 12's C start files carry no control-flow marks, so the linker
# leaves them out of every program; the program's own code is checked for
# them below instead.
hardening-check --nocfprotection "$binary" >"$work/hardening.txt" ||
  { cat "$work/hardening.txt" >&2; fail "hardening-check"; }
if [[ $(uname -m) == x86_64 ]]; then
  disassembly=$(objdump -d "$binary")
  # -fcf-protection: functions start with endbr64.
  grep -q endbr64 <<<"$disassembly" || fail "no control-flow protection"
  # -fstack-clash-protection: the table's large frame is probed page by page.
  grep -qF "orq    \$0x0,(%rsp)" <<<"$disassembly" ||
    fail "no stack clash protection"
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
cat "$work/hardening.txt"
