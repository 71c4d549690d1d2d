#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source release: build/dist/things-VERSION.tar.gz of the last commit,
# under a things-VERSION/ folder, and its SHA-256 sum; `make dist` runs it.
# git archive gives every file the time of the commit and gzip -n adds no
# name or time of its own, so a commit always gives the same bytes. Changes not
# committed are left out, and so is the Debian packaging (see
# .gitattributes), which the Debian source package carries apart from the
# release.
#
# Usage: tools/dist.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Fails with a one-line message that names the make target.
fail() {
  echo "make dist: $*" >&2
  exit 1
}

command -v git >/dev/null || fail "git is missing; install the Debian package git"
git rev-parse --verify --quiet HEAD >/dev/null ||
  fail "needs a git checkout with a commit"
# The version, as project(VERSION) in CMakeLists.txt writes it. The check
# reads all of git's output: quitting early would give git a SIGPIPE.
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
git show HEAD:CMakeLists.txt | grep -x "  VERSION $version" >/dev/null ||
  fail "version $version is not committed yet"
[[ -z $(git status --porcelain) ]] ||
  echo "make dist: changes and new files not committed are left out" >&2

dist=build/dist
tarball=$dist/things-$version.tar.gz
mkdir -p "$dist"
# GZIP in the environment would add options of its own.
git archive --format=tar --prefix="things-$version/" HEAD |
  env -u GZIP gzip -9n >"$tarball.new"
mv "$tarball.new" "$tarball"
(cd "$dist" && sha256sum "${tarball##*/}" >"${tarball##*/}.sha256")
echo "make dist: $tarball"
