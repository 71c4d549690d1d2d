#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Two builds of the release are the same bytes: the caller makes it in
# the clone CLONE_DIR that dist_test.sh made, under umask 022, and installs
# it into a DESTDIR; the second builder makes its own clone of SOURCE_DIR
# at another path and does the same there, under umask 027, in another
# time zone and locale. Both tarballs must be the same bytes, and so must
# every file the two installs hold, with the same modes. A umask of 027
# takes bits away from the modes 0644 and 0755, where 002 would not, so a
# file whose mode comes from the umask shows.
#
# WHO says who the second builder is: `self`, the caller again; or
# `nobody`, handed the build by the real root (not fakeroot), which also
# builds the source package then, whose .dsc and debian.tar must be those
# of the packages in PACKAGE_DIR, which root built from CLONE_DIR. Without
# the real root able to hand nobody a folder, that is skipped, with the
# reason; where it can, `self` is skipped instead, since nobody's build
# differs from the caller's second one in its user alone. The binary
# packages' own reproducibility is reprotest's (see .ci/run).
#
# Usage: reproducible_test.sh SOURCE_DIR CLONE_DIR PACKAGE_DIR self|nobody
set -euo pipefail

source_dir=$1
clone=$2
packages=$3
who=$4
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

first=$(real_user)
second=$first
as_user=()
if [[ $who == nobody ]]; then
  if ! is_real_root; then
    skip "comparing root's build with a regular user's needs root, and this is $first"
  fi
  second_user_work || skip "comparing root's build with a regular user's: $no_second_user"
elif is_real_root && second_user_work; then
  skip "run as root, Reproducible.RootAndUserBuildTheSame makes this comparison, nobody building second"
fi
tarball=$(find_built "$clone/build/dist" 'things-*.tar.gz')

(umask 022 && run_quietly "make build and install as $first" \
  make -C "$clone" build install DESTDIR="$work/first-install")

user=$work/user/elsewhere/things-copy
clone_with_changes "$source_dir" "$user"
if [[ $who == nobody ]]; then
  nobody_home
  chown -R "$nobody" "$work/user"
  as_user=("${as_nobody_at_home[@]}")
  second=nobody
fi
(umask 027 && run_quietly "make dist, build and install as $second" \
  "${as_user[@]}" env TZ=Pacific/Kiritimati LC_ALL=C \
  make -C "$user" dist build install DESTDIR="$work/user/install")

cmp -s "$tarball" "$user/build/dist/$(basename "$tarball")" ||
  fail "the two builds' $(basename "$tarball") differ"
diff <(tree_listing "$work/first-install") <(tree_listing "$work/user/install") >&2 ||
  fail "the two builds' installs differ"
count=$(find "$work/first-install" -type f | wc -l)
echo "built by $first, then $second under umask 027 at another path, the same bytes: $(basename "$tarball") and $count installed files"
[[ $who == nobody ]] || exit 0

# Last, so that without Debian's tools everything above is still checked
# before the test is reported as skipped.
require_command dpkg-buildpackage dpkg-dev
require_command dh debhelper
require_command ninja ninja-build
dsc=$(find_built "$packages" 'things_*.dsc')
packager_environment
(umask 027 && run_quietly "the source package as nobody" \
  "${as_user[@]}" "$user/tools/package.sh" "$user/build/package" -S)
for file in "$dsc" "$packages"/*.debian.tar.*; do
  cmp -s "$file" "$user/build/package/$(basename "$file")" ||
    fail "root's and nobody's $(basename "$file") differ"
done
echo "and the source package: $(basename "$dsc")"
