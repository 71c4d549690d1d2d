#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the clone CLONE_DIR of the tree, which the other release checks
# work from, and its tarball: `make dist` twice on one commit gives the
# same tarball and a sum that matches it, and so does a third run under
# git settings that would turn line ends into CR LF; the tarball holds the
# committed tree under things-VERSION/, with the modes 0644 and 0755, and
# the Debian packaging left out.
#
# The clone holds the last commit with the working tree's changes
# committed; it is made afresh.
#
# Usage: dist_test.sh SOURCE_DIR CLONE_DIR
set -euo pipefail

source_dir=$1
clone=$2
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

require_git_checkout "$source_dir" "make dist"

rm -rf "$clone"
clone_with_changes "$source_dir" "$clone"
run_quietly "make dist" make -C "$clone" dist
tarballs=("$clone"/build/dist/things-*.tar.gz)
tarball=${tarballs[0]}
[[ -f $tarball ]] || fail "make dist made no tarball"
name=$(basename "$tarball" .tar.gz)
cp "$tarball" "$work/first.tar.gz"
run_quietly "make dist, the second time" make -C "$clone" dist
cmp -s "$tarball" "$work/first.tar.gz" || fail "two runs of make dist differ"
# A packager's git settings change nothing: line ends turned into CR LF,
# attributes of their own, in a file of theirs or in the clone's
# .git/info/attributes, another umask for archives.
crlf_git_home "$work/home"
mkdir -p "$clone/.git/info"
printf '*.sh text eol=crlf\n*.md export-ignore\n' >"$clone/.git/info/attributes"
run_quietly "make dist with core.autocrlf=true" "${git_settings[@]}" make -C "$clone" dist
cmp -s "$tarball" "$work/first.tar.gz" ||
  fail "make dist with core.autocrlf=true and attributes of its own gives other bytes"
rm "$clone/.git/info/attributes"
(cd "$(dirname "$tarball")" && sha256sum --check --quiet "$name.tar.gz.sha256") ||
  fail "the SHA-256 sum does not match the tarball"

# Files 0644, folders and programs 0755, whoever made the tarball.
modes=$(tar -tvzf "$tarball" | awk '{ print $1 }' |
  grep -vxE -e '-rw-r--r--|-rwxr-xr-x|drwxr-xr-x' || true)
[[ -z $modes ]] || fail "the tarball has entries with other modes: $(sort -u <<<"$modes")"
# Both list the names as they are: git would quote one with a byte past
# ASCII, and tar one with a backslash.
diff <(tar --quoting-style=literal -tzf "$tarball" | sed -n "s|^$name/||p" |
  grep -v -e '/$' -e '^$' | sort) \
  <(git -C "$clone" ls-files -z | tr '\0' '\n' | grep -v '^debian/' | sort) >&2 ||
  fail "the tarball does not hold exactly the committed files but debian/ under $name/"

echo "$name.tar.gz is reproducible and holds the committed tree"
