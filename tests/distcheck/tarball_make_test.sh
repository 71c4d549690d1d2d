#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source tarball that dist_test.sh made in the clone CLONE_DIR,
# unpacked inside another git work tree, as in a packaging repository:
# its own `make test` passes, the one run of its tests in the release's
# checks, with its check of a checkout skipped, since the tree is none;
# `make install` into a DESTDIR and `make uninstall` leave nothing there;
# and `make clean` leaves the tree as the tarball held it, every path
# with its mode and every file with its sum.
#
# Usage: tarball_make_test.sh CLONE_DIR
set -euo pipefail

clone=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

require_command git git
tarball=$(find_built "$clone/build/dist" 'things-*.tar.gz')
name=$(basename "$tarball" .tar.gz)

outer=$work/outer
git init --quiet "$outer"
git -C "$outer" -c user.name=outer -c user.email=outer@example.org \
  commit --quiet --allow-empty --message outer
tar -xzf "$tarball" -C "$outer"
tree=$outer/$name
before=$(tree_listing "$tree")

# Its tests bound their memory themselves, and the sanitized ones could
# not start under the bound of address space of this one.
(ulimit -S -v "$(ulimit -H -v)" && make -C "$tree" test) >"$work/test.log" 2>&1 ||
  { cat "$work/test.log" >&2; fail "make test in $name, inside another work tree"; }
grep -E 'tests passed|tests failed|^skipped|^no test was skipped' "$work/test.log"
grep -q '^skipped: ReleaseTest\.CheckoutIsTheSameUnderAnyLineEnds: ' "$work/test.log" ||
  fail "make test in $name, inside another work tree, did not skip its check of a checkout"

destdir=$work/destdir
run_quietly "make install DESTDIR=..." make -C "$tree" install DESTDIR="$destdir"
[[ $(printf '4\n' | "$destdir/usr/local/bin/things" | tail -n 1) == "Thank you and goodbye" ]] ||
  fail "the program installed under $destdir does not run"
run_quietly "make uninstall DESTDIR=..." make -C "$tree" uninstall DESTDIR="$destdir"
[[ ! -e $destdir ]] || fail "make uninstall left in the DESTDIR:"$'\n'"$(find "$destdir")"

run_quietly "make clean" make -C "$tree" clean
diff <(echo "$before") <(tree_listing "$tree") >&2 ||
  fail "after make test, install, uninstall and clean, $name is not as the tarball held it"
echo "$name, inside another work tree: make test, install, uninstall and clean"
