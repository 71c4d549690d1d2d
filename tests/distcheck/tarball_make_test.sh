#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source tarball that dist_test.sh made in the clone CLONE_DIR,
# unpacked inside another git work tree, as in a packaging repository:
# its own `make test` passes, its checks that need a checkout of its own
# being skipped; `make install` into a DESTDIR and `make uninstall` leave
# nothing there; and `make clean` leaves the tree holding exactly what the
# tarball held.
#
# Usage: tarball_make_test.sh CLONE_DIR
set -euo pipefail

clone=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"
# A make of its own, not a part of the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL DESTDIR PREFIX ARGS

require_command git git
tarball=$(find_built "$clone/build/dist" 'things-*.tar.gz')
name=$(basename "$tarball" .tar.gz)

outer=$work/outer
git init --quiet "$outer"
git -C "$outer" -c user.name=outer -c user.email=outer@example.org \
  commit --quiet --allow-empty --message outer
tar -xzf "$tarball" -C "$outer"
tree=$outer/$name
listing() {
  (cd "$tree" && find . | LC_ALL=C sort)
}
before=$(listing)

# Its tests bound their memory themselves, and the sanitized ones could
# not start under the bound of address space of this one.
(ulimit -S -v unlimited && make -C "$tree" test) >"$work/test.log" 2>&1 ||
  { cat "$work/test.log" >&2; fail "make test in $name, inside another work tree"; }
grep -E 'tests passed|tests failed|^skipped|^no test was skipped' "$work/test.log"

destdir=$work/destdir
run_quietly "make install DESTDIR=..." make -C "$tree" install DESTDIR="$destdir"
[[ $(printf '4\n' | "$destdir/usr/local/bin/things" | tail -n 1) == "Thank you and goodbye" ]] ||
  fail "the program installed under $destdir does not run"
run_quietly "make uninstall DESTDIR=..." make -C "$tree" uninstall DESTDIR="$destdir"
[[ ! -e $destdir ]] || fail "make uninstall left in the DESTDIR:"$'\n'"$(find "$destdir")"

run_quietly "make clean" make -C "$tree" clean
diff <(echo "$before") <(listing) >&2 || fail "make clean left $name with other files than the tarball's"
echo "$name, inside another work tree: make test, install, uninstall and clean"
