#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Root's build and a regular user's are the same bytes: root makes the
# release in the clone CLONE_DIR that dist_test.sh made, under umask 022,
# and installs it into a DESTDIR; nobody makes its own clone of SOURCE_DIR
# at another path and does the same there, under umask 027, in another
# time zone and locale, and builds the source package too. Both tarballs
# must be the same bytes, and so must every file the two installs hold,
# with the same modes, and nobody's .dsc and debian.tar and those of the
# packages in PACKAGE_DIR, which root built from CLONE_DIR. A umask of 027
# takes bits away from the modes 0644 and 0755, where 002 would not, so a
# file whose mode comes from the umask shows. The binary packages' own
# reproducibility is reprotest's (see .ci/run).
#
# It needs the real root, not fakeroot, able to hand nobody a folder;
# otherwise it is skipped, with the reason.
#
# Usage: root_and_user_test.sh SOURCE_DIR CLONE_DIR PACKAGE_DIR
set -euo pipefail

source_dir=$1
clone=$2
packages=$3
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"
# A make of its own, not a part of the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL DESTDIR PREFIX

if ! is_real_root; then
  skip "comparing root's build with a regular user's needs root, and this is $(real_user)"
fi
second_user_work || skip "comparing root's build with a regular user's: $no_second_user"
tarball=$(find_built "$clone/build/dist" 'things-*.tar.gz')

(umask 022 && run_quietly "make build and install as root" \
  make -C "$clone" build install DESTDIR="$work/root-install")

user=$work/user/elsewhere/things-copy
home=$work/home
clone_with_changes "$source_dir" "$user"
mkdir -p "$home/tmp"
chown -R "$nobody" "$work/user" "$home"
as_user=("${as_nobody[@]}" env HOME="$home" TMPDIR="$home/tmp" TZ=Pacific/Kiritimati LC_ALL=C)
(umask 027 && run_quietly "make dist, build and install as nobody" \
  "${as_user[@]}" make -C "$user" dist build install DESTDIR="$work/user/install")

cmp -s "$tarball" "$user/build/dist/$(basename "$tarball")" ||
  fail "root's and nobody's $(basename "$tarball") differ"
diff <(tree_listing "$work/root-install") <(tree_listing "$work/user/install") >&2 ||
  fail "root's and nobody's installs differ"
count=$(find "$work/root-install" -type f | wc -l)
echo "built by root, then nobody, the same bytes: $(basename "$tarball") and $count installed files"

# Last, so that without Debian's tools everything above is still checked
# before the test is reported as skipped.
require_command dpkg-buildpackage dpkg-dev
require_command dh debhelper
dsc=$(find_built "$packages" 'things_*.dsc')
packager_environment
(umask 027 && run_quietly "the source package as nobody" \
  "${as_user[@]}" "$user/tools/package.sh" "$user/build/package" -S)
for file in "$dsc" "$packages"/*.debian.tar.*; do
  cmp -s "$file" "$user/build/package/$(basename "$file")" ||
    fail "root's and nobody's $(basename "$file") differ"
done
echo "and the source package: $(basename "$dsc")"
