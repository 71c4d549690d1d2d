#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the source release and the Debian packages with `make package`
# twice, each in its own clone of the tree at another path: the first under
# umask 022, the second under umask 027, in another time zone and locale,
# and, run as root, as the regular user nobody. The two tarballs, the two
# sets of binary packages and the two source packages (the .dsc and the
# debian.tar) must be the same bytes. A umask of 027 takes bits away from
# the modes 0644 and 0755 that the tree is unpacked with, where 002 would
# not, so a tree whose modes come from the umask shows. Run as a regular
# user, or as a root that cannot give nobody a folder to work in (see
# second_user_work), both builds are the caller's, and the output says
# that the comparison of root's and a regular user's build was skipped, and
# why. The packages of the first build, the .build file of its output and
# the compile commands of its package build are left in OUTPUT_DIR for the
# package checks.
#
# The clones hold the last commit with the working tree's changes
# committed. The packages are built as a packager's dpkg-buildpackage would
# build them, with the flags Debian's tools give and none from the
# environment, and without their tests, which `make test` runs itself.
#
# Usage: package_build_test.sh SOURCE_DIR OUTPUT_DIR
set -euo pipefail

source_dir=$1
output=$2
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"
# A make of its own, not a part of the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL

rm -rf "$output"
require_command dpkg-buildpackage dpkg-dev
require_command dh debhelper
require_git_checkout "$source_dir" "make package"

packager_environment

second_user=false
no_second_user="only root can build as another user"
if [[ $(id -u) == 0 ]] && second_user_work "$(dirname "$output")"; then
  second_user=true
fi
first=$work/first/things
second=$work/second/elsewhere/things-copy
clone_with_changes "$source_dir" "$first"
clone_with_changes "$source_dir" "$second"
if $second_user; then
  # nobody gets the second clone, and a home and a temporary folder.
  home=$work/home
  mkdir -p "$home/tmp"
  chown -R "$nobody" "$work/second" "$home"
  as_second=("${as_nobody[@]}" env HOME="$home" TMPDIR="$home/tmp")
  builders="root, then nobody"
else
  as_second=()
  builders="$(id -un), twice"
fi
(umask 022 && run_quietly "make package in $first" make -C "$first" package)
(umask 027 && TZ=Pacific/Kiritimati LC_ALL=C run_quietly \
  "make package in $second" "${as_second[@]}" make -C "$second" package)

cd "$first/build"
# The debian.tar before the .dsc that names it, so that a difference in it
# shows what differs.
files=(dist/*.tar.gz package/*.debian.tar.* package/*.dsc package/*.deb)
((${#files[@]} >= 5)) ||
  fail "expected a tarball, two packages and a source package: ${files[*]}"
for file in "${files[@]}"; do
  if ! cmp -s "$file" "$second/build/$file"; then
    case $file in
      *.deb) diff <(dpkg-deb -c "$file") <(dpkg-deb -c "$second/build/$file") >&2 ;;
      *.tar.*) diff <(tar -tvf "$file") <(tar -tvf "$second/build/$file") >&2 ;;
    esac || true
    fail "two builds of $file differ"
  fi
done
mkdir -p "$output"
# With the build's output, for blhc.
find package -maxdepth 1 -type f -exec cp -t "$output" {} +
[[ -n $(find "$output" -maxdepth 1 -name 'things_*.build') ]] ||
  fail "the package build left no .build file of its output"
# How the package build compiled each file, for the hardening check.
commands=$(find package -path '*/obj-*/compile_commands.json' -print -quit)
[[ -n $commands ]] || fail "the package build left no compile_commands.json"
cp "$commands" "$output/compile_commands.json"
echo "built by $builders, the same bytes: ${files[*]}"
if ! $second_user; then
  echo "skipped: comparing root's build with a regular user's: $no_second_user"
fi
