#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source release: build/dist/things-VERSION.tar.gz of the last commit,
# under a things-VERSION/ folder, and its SHA-256 sum; `make dist` runs it.
# git archive packs the commit as the repository says, whatever git's
# settings (see tools/git_archive.sh), and gzip -n adds no name or time of
# its own. So a commit always gives the same bytes, whoever runs it.
# Changes not committed are left out, and so is the Debian packaging (see
# .gitattributes), which the Debian source package carries apart from the
# release.
#
# Usage: tools/dist.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/git_archive.sh
source tools/git_archive.sh

# Fails with a one-line message that names the make target.
fail() {
  echo "make dist: $*" >&2
  exit 1
}

for tool in git cmake; do
  command -v "$tool" >/dev/null || fail "$tool is missing; install the Debian package $tool"
done
is_git_checkout . || fail "needs a git checkout of this tree; $no_checkout"
git rev-parse --verify --quiet HEAD >/dev/null ||
  fail "needs a git checkout with a commit"
version=$(cmake -P tools/version.cmake CMakeLists.txt)
# The version reader needs a regular file, not a pipe.
committed=$(mktemp)
trap 'rm -f "$committed"' EXIT
git show HEAD:CMakeLists.txt >"$committed"
[[ $(cmake -P tools/version.cmake "$committed" 2>/dev/null) == "$version" ]] ||
  fail "version $version is not committed yet"
[[ -z $(git status --porcelain) ]] ||
  echo "make dist: changes and new files not committed are left out" >&2

dist=build/dist
tarball=$dist/things-$version.tar.gz
mkdir -p "$dist"
# GZIP in the environment would add options of its own.
git_archive HEAD --format=tar --prefix="things-$version/" |
  env -u GZIP gzip -9n >"$tarball.new"
mv "$tarball.new" "$tarball"
(cd "$dist" && sha256sum "${tarball##*/}" >"${tarball##*/}.sha256")
echo "make dist: $tarball"
