# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by the shell tests; sourced, not run. Sourcing it makes `work`, a
# temporary directory that is removed when the test ends.

work=$(mktemp -d "${TMPDIR:-/tmp}/things-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Reports a failed check and ends the test.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
