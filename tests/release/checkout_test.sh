#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A clone made by someone whose git settings turn line ends into CR LF
# (core.autocrlf=true, and `* text eol=crlf` in their own attributes) gets
# every file with the bytes a plain clone gets: the scripts with LF line
# ends, which bash needs, and the scripted dialogues and the fuzzer's
# corpus, which are bytes, not text, unchanged.
#
# The clones hold the last commit with the working tree's changes
# committed.
#
# Usage: checkout_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

require_git_checkout "$source_dir" "a test of its clones"

plain=$work/plain
clone_with_changes "$source_dir" "$plain"

crlf_git_home "$work/home"
crlf=$work/crlf
"${git_settings[@]}" git clone --quiet --no-hardlinks "$plain" "$crlf"

# What git says it wrote: no file in the work tree with CR LF line ends.
converted=$(cd "$crlf" && "${git_settings[@]}" git ls-files --eol |
  awk '$2 ~ /crlf/ { print $NF }')
[[ -z $converted ]] || fail "files checked out with CR LF line ends:"$'\n'"$converted"
# And what is there: every file the same bytes as in the plain clone.
while IFS= read -r -d '' file; do
  compare "$plain/$file" "$crlf/$file" "$file differs in a clone with CR LF settings"
done < <(git -C "$plain" ls-files -z)
echo "a clone with CR LF settings holds the same bytes as a plain one"
