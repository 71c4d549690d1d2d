#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages once with `make package` in the clone
# CLONE_DIR that dist_test.sh made, from its source tarball, as a
# packager's dpkg-buildpackage would build them: with the flags Debian's
# tools give and none from the environment, and without their tests, which
# the tarball's own checks have run. The source package must carry that
# very tarball. The packages, the .dsc, .changes and .buildinfo, the .build
# file of the build's output and the compile commands of the package build
# are copied into OUTPUT_DIR, made afresh, for the package checks,
# autopkgtest and reprotest.
#
# Usage: package_build_test.sh CLONE_DIR OUTPUT_DIR
set -euo pipefail

clone=$1
output=$2
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

rm -rf "$output"
require_command dpkg-buildpackage dpkg-dev
require_command dh debhelper
require_command ninja ninja-build
tarball=$(find_built "$clone/build/dist" 'things-*.tar.gz')

packager_environment
(umask 022 && run_quietly "make package in $clone" make -C "$clone" package)

cd "$clone/build/package"
version=$(basename "$tarball" .tar.gz)
version=${version#things-}
cmp -s "things_$version.orig.tar.gz" "$tarball" ||
  fail "the source package does not carry the tarball $(basename "$tarball")"
mkdir -p "$output"
find . -maxdepth 1 -type f -exec cp -t "$output" {} +
[[ -n $(find "$output" -maxdepth 1 -name 'things_*.build') ]] ||
  fail "the package build left no .build file of its output"
# How the package build compiled each file, for the hardening check.
commands=$(find . -path '*/obj-*/compile_commands.json' -print -quit)
[[ -n $commands ]] || fail "the package build left no compile_commands.json"
cp "$commands" "$output/compile_commands.json"
echo "built from $(basename "$tarball"):" "$(cd "$output" && echo things*.deb things*.dsc)"
