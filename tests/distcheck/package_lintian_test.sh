#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs lintian, with pedantic, informational and experimental tags, on the
# .changes of the packages in PACKAGE_DIR, as package_build_test.sh built
# them, which covers the source package, both binary packages and the
# .changes itself; its files of its own go into the work folder. Only
# the tags below may show: those that need a public address or bug tracker
# that the project does not have, and those that debian/*.lintian-overrides
# overrides, with its reason there, which may show only as overridden.
#
# Usage: package_lintian_test.sh PACKAGE_DIR
set -euo pipefail

packages=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

require_command lintian lintian
changes=$(find_built "$packages" 'things_*.changes')

allowed=(
  # A watch file tells where new releases are published.
  debian-watch-file-is-missing
  # The Homepage field gives the project's web page.
  no-homepage-field
  # debian/upstream/metadata gives the project's addresses.
  upstream-metadata-file-is-missing
  # A first upload closes the bug that asked for the package.
  initial-upload-closes-no-bugs
)
overridden=(
  # The program's read(), memcpy() and memmove() cannot be fortified
  # (debian/things.lintian-overrides).
  hardening-no-fortify-functions
)
# Overridden tags are shown too, marked O, after their reasons, marked N:
# an override must not hide one.
# lintian leaves files of its own in TMPDIR; here they go with the work
# folder.
mkdir "$work/tmp"
report=$(TMPDIR=$work/tmp lintian -I -E --pedantic --show-overrides "$changes" 2>&1 |
  grep -v 'running with root privileges is not recommended' || true)
unexpected=$(grep -vE "^[^O]: .*: ($(IFS='|' && echo "${allowed[*]}"))( |$)" <<<"$report" |
  grep -vE "^O: .*: ($(IFS='|' && echo "${overridden[*]}"))( |$)" |
  grep -v '^N: ' || true)
[[ -z $unexpected ]] || fail "lintian:"$'\n'"$unexpected"
echo "lintian: only the tags that need a public address, and the overridden${report:+:}"
[[ -z $report ]] || echo "$report"
