#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages and the source package, built by Debian's own tools
# from the source release of tools/dist.sh and the debian/ folder of the
# same commit, in OUTPUT_DIR: the binary package
# things_VERSION-REVISION_ARCH.deb, its debug symbols in things-dbgsym, and
# the .dsc, .changes and .buildinfo; `make package` runs it into
# build/package. The options after OUTPUT_DIR go to dpkg-buildpackage, as
# in `-a arm64 -Pcross,nocheck -B` for a cross build of the binary
# packages. The build runs the tests unless DEB_BUILD_OPTIONS has nocheck.
# Nothing is signed.
#
# The build's whole output is also kept in OUTPUT_DIR, as
# things_VERSION-REVISION_ARCH.build, the name debuild gives it, for blhc;
# it stays there when the build fails.
#
# The source package takes its files' modes from the unpacked tree, and
# tar keeps the tarball's modes for root but applies the umask for anyone
# else; so the tree is given the modes 0644 and 0755 before the build, and
# the source package is the same bytes whoever builds it, under any umask.
#
# OUTPUT_DIR must lie in the tree's build/ folder; it is made afresh.
#
# Usage: tools/package.sh OUTPUT_DIR [DPKG_BUILDPACKAGE_OPTION...]
set -euo pipefail

# Fails with a one-line message that names the make target.
fail() {
  echo "make package: $*" >&2
  exit 1
}

if (($# == 0)) || [[ -z $1 ]]; then
  fail "usage: tools/package.sh OUTPUT_DIR [DPKG_BUILDPACKAGE_OPTION...]"
fi
top=$(realpath -- "$(dirname -- "$0")/..")
# From the caller's folder; shown from the top of the tree when it is in it.
output=$(realpath -m --relative-base="$top" -- "$1")
shift
cd "$top"
# dpkg-buildpackage runs makes of its own, not parts of the make that may
# run this one: its flags would be recorded in the .buildinfo, and the
# jobserver of `make -j` would be missing there.
unset MAKEFLAGS MFLAGS MAKELEVEL
# shellcheck source=tools/git_archive.sh
source tools/git_archive.sh
# It is removed first, so it must be a folder of the tree's build/, where
# every build lives and nothing else.
absolute=$(realpath -m -- "$output")
[[ $absolute == "$top"/build/?* ]] || fail "$output is not a folder in $top/build"

# tools/dist.sh would refuse an unpacked tarball too, but in make dist's
# name.
command -v git >/dev/null || fail "git is missing; install the Debian package git"
is_git_checkout . || fail "needs a git checkout of this tree; $no_checkout"
command -v dpkg-buildpackage >/dev/null ||
  fail "dpkg-buildpackage is missing; install the Debian package dpkg-dev"
command -v dh >/dev/null || fail "dh is missing; install the Debian package debhelper"
command -v ninja >/dev/null || fail "ninja is missing; install the Debian package ninja-build"

# The architecture the packages are built for, as dpkg-buildpackage's
# -a or --host-arch gives it.
host=()
options=("$@")
for ((i = 0; i < ${#options[@]}; i++)); do
  case ${options[i]} in
    -a | --host-arch) host=(-a "${options[i + 1]:-}") ;;
    -a?*) host=(-a "${options[i]#-a}") ;;
    --host-arch=*) host=(-a "${options[i]#*=}") ;;
  esac
done
architecture=$(dpkg-architecture "${host[@]}" -qDEB_HOST_ARCH) ||
  fail "unknown architecture: ${host[*]}"

tools/dist.sh
version=$(cmake -P tools/version.cmake CMakeLists.txt)
tarball=build/dist/things-$version.tar.gz
tree=$output/things-$version

rm -rf "$output"
mkdir -p "$output"
cp "$tarball" "$output/things_$version.orig.tar.gz"
tar -xzf "$tarball" -C "$output"
git_archive HEAD:debian --format=tar --prefix=debian/ | tar -x -C "$tree"
chmod -R u=rwX,go=rX "$tree"

revision=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)
# Without an epoch, as in the names of the packages.
log=$output/things_${revision#*:}_$architecture.build
if ! (cd "$tree" && dpkg-buildpackage -us -uc "$@") 2>&1 | tee "$log"; then
  fail "dpkg-buildpackage failed; its output is in $log"
fi
packages=("$output"/*.deb)
echo "make package: ${packages[*]}"
echo "make package: the build's output is in $log"
