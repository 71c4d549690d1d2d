#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and checks what a user gets:
# bin/things runs a whole session, share/man/man1/things.1.gz is there,
# carries the project's version and renders without warnings, and the
# copyright and changelog are in share/doc/things unless INSTALL_DOCS is OFF.
#
# Usage: install_test.sh BUILD_DIR DIALOGUE_DIR INSTALL_DOCS
set -euo pipefail

build=$1
dialogues=$2
install_docs=$3
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

cmake --install "$build" --prefix "$work" >/dev/null

things=$work/bin/things
[[ -x $things ]] || fail "no executable at bin/things"
"$things" <"$dialogues/enter_display_list.in" >"$work/output" ||
  fail "the installed program exited with status $?"
compare "$dialogues/enter_display_list.out" "$work/output" \
  "the installed program wrote another transcript"

page=$work/share/man/man1/things.1.gz
[[ -f $page ]] || fail "no manual page at share/man/man1/things.1.gz"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# Here and below, output is matched in a string, never on a pipe: grep -q
# quits at its first match, its writer may then die of SIGPIPE, and
# pipefail takes that for a failure.
grep -q "^\.TH THINGS 1 .* \"things $version\"" <<<"$(gzip -dc "$page")" ||
  fail "the manual page does not name version $version"
if [[ $install_docs == ON ]]; then
  for file in copyright changelog.gz; do
    [[ -f $work/share/doc/things/$file ]] || fail "no share/doc/things/$file"
  done
fi
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/page.txt") ||
  fail "man could not render the page"
[[ -z $warnings ]] || fail "man warns about the page: $warnings"
for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
  grep -q "^$heading\$" "$work/page.txt" || fail "no $heading section"
done
grep -q 'things - keep a small table' <<<"$(lexgrog "$page")" ||
  fail "lexgrog finds no whatis entry"
echo "installed and checked under $work"
