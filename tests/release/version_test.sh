#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The version is written once, in project(VERSION); every file that repeats
# it must agree: the top entry of the upstream changelog and of the Debian
# changelog, the manual page, whose date must be that of the release, and
# the release the README's commands name.
#
# Usage: version_test.sh SOURCE_DIR VERSION BUILT_MANUAL_PAGE
set -euo pipefail

source_dir=$1
version=$2
page=$3
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

# "## 1.0.0, 2026-12-22"
release=$(grep -m1 '^## ' "$source_dir/CHANGELOG.md") ||
  fail "CHANGELOG.md has no entry"
[[ $release =~ ^'## '([0-9.]+)', '([0-9]{4}-[0-9]{2}-[0-9]{2})$ ]] ||
  fail "CHANGELOG.md's top entry is not '## VERSION, YYYY-MM-DD': $release"
[[ ${BASH_REMATCH[1]} == "$version" ]] ||
  fail "CHANGELOG.md's top entry is for ${BASH_REMATCH[1]}, not $version"
date=${BASH_REMATCH[2]}

# "things (1.0.0-1) unstable; urgency=medium". A source release has no
# debian/ folder.
if [[ -d $source_dir/debian ]]; then
  entry=$(head -1 "$source_dir/debian/changelog")
  [[ $entry =~ ^'things ('([0-9.]+)-[0-9]+') ' ]] ||
    fail "debian/changelog's top entry is not for a things VERSION-REVISION: $entry"
  [[ ${BASH_REMATCH[1]} == "$version" ]] ||
    fail "debian/changelog's top entry is for ${BASH_REMATCH[1]}, not $version"
fi

# '.TH THINGS 1 2026-12-22 "things 1.0.0" "User Commands"'
heading=$(grep -m1 '^\.TH ' "$page")
[[ $heading == ".TH THINGS 1 $date \"things $version\" "* ]] ||
  fail "the manual page's heading does not give $date and things $version: $heading"
# "tar xzf things-1.0.0.tar.gz", "things_1.0.0-1_amd64.build" and the like
# in the README.
mapfile -t named < <(grep -oE 'things[-_][0-9]+(\.[0-9]+)+' "$source_dir/README.md" |
  cut -c 8- | sort -u)
((${#named[@]} > 0)) || fail "README.md names no release"
[[ ${named[*]} == "$version" ]] ||
  fail "README.md names the releases ${named[*]}, not only $version"
echo "version $version of $date in every file that names it"
