#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the source release and the Debian packages with `make package`
# twice, each in its own clone of the tree at another path, the second
# under umask 002 and in another time zone and locale, and checks that the
# two tarballs, the two sets of binary packages and the two source packages
# are the same bytes. The packages of the first build, and the compile
# commands of its package build, are left in OUTPUT_DIR for the package
# checks.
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
source "$(dirname "$0")/test_helpers.sh"
# A make of its own, not a part of the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL

rm -rf "$output"
require_command dpkg-buildpackage dpkg-dev
require_command dh debhelper
require_git_checkout "$source_dir" "make package"

# Of the environment's own build options, none: nostrip, say, would make
# another package than the one the checks expect.
unset CFLAGS CPPFLAGS CXXFLAGS LDFLAGS DEB_BUILD_MAINT_OPTIONS DEB_BUILD_PROFILES
export DEB_BUILD_OPTIONS=nocheck

# Builds the tarball and the packages in the clone $1.
build() {
  run_quietly "make package in $1" make -C "$1" package
}

first=$work/first/things
second=$work/second/elsewhere/things-copy
clone_with_changes "$source_dir" "$first"
clone_with_changes "$source_dir" "$second"
build "$first"
(umask 002 && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 build "$second")

cd "$first/build"
files=(dist/*.tar.gz package/*.deb package/*.dsc package/*.debian.tar.*)
((${#files[@]} >= 5)) ||
  fail "expected a tarball, two packages and a source package: ${files[*]}"
for file in "${files[@]}"; do
  if ! cmp -s "$file" "$second/build/$file"; then
    if [[ $file == *.deb ]]; then
      diff <(dpkg-deb -c "$file") <(dpkg-deb -c "$second/build/$file") >&2 || true
    fi
    fail "two builds of $file differ"
  fi
done
mkdir -p "$output"
find package -maxdepth 1 -type f -exec cp -t "$output" {} +
# How the package build compiled each file, for the hardening check.
commands=$(find package -path '*/obj-*/compile_commands.json' -print -quit)
[[ -n $commands ]] || fail "the package build left no compile_commands.json"
cp "$commands" "$output/compile_commands.json"
echo "built twice, the same bytes: ${files[*]}"
