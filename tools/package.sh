#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages and the source package, built by Debian's own tools
# from the source release of tools/dist.sh and the debian/ folder of the
# same commit, in OUTPUT_DIR: the binary package
# things_VERSION-REVISION_ARCH.deb, its debug symbols in things-dbgsym, and
# the .dsc, .changes and .buildinfo; `make package` runs it into
# build/package. The build runs the tests unless DEB_BUILD_OPTIONS has
# nocheck. Nothing is signed. The tree is unpacked under umask 022: a
# user's tar applies the umask, and the source package takes its files'
# modes from the tree.
#
# Usage: tools/package.sh OUTPUT_DIR
set -euo pipefail

# Fails with a one-line message that names the make target.
fail() {
  echo "make package: $*" >&2
  exit 1
}

if (($# != 1)) || [[ -z $1 ]]; then
  fail "usage: tools/package.sh OUTPUT_DIR"
fi
top=$(realpath -- "$(dirname -- "$0")/..")
# From the caller's folder; shown from the top of the tree when it is in it.
output=$(realpath -m --relative-base="$top" -- "$1")
cd "$top"
# It is removed first, so it must not hold the tree.
absolute=$(realpath -m -- "$output")
[[ $top/ != "${absolute%/}"/* ]] || fail "$output holds the source tree"

command -v dpkg-buildpackage >/dev/null ||
  fail "dpkg-buildpackage is missing; install the Debian package dpkg-dev"
command -v dh >/dev/null || fail "dh is missing; install the Debian package debhelper"

tools/dist.sh
version=$(sed -n 's/^  VERSION \([0-9.]*\)$/\1/p' CMakeLists.txt)
tarball=build/dist/things-$version.tar.gz
tree=$output/things-$version

rm -rf "$output"
mkdir -p "$output"
cp "$tarball" "$output/things_$version.orig.tar.gz"
(umask 022 && tar -xzf "$tarball" -C "$output" &&
  git archive --prefix=debian/ HEAD:debian | tar -x -C "$tree")

(cd "$tree" && dpkg-buildpackage -us -uc)
packages=("$output"/*.deb)
echo "make package: ${packages[*]}"
