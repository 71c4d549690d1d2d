#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source tarball that dist_test.sh made in the clone CLONE_DIR,
# unpacked and made read-only, configures and builds in a folder of its
# own (cmake -S TREE -B ELSEWHERE, as a packager builds it), tests
# included, and the tree is left as it was, every path with its mode and
# every file with its sum: a build writes nothing into the source. The
# tests themselves run once, in tarball_make_test.sh. Run as the real
# root, the build is nobody's, since root writes through any mode; where
# root cannot hand it to nobody, the comparison afterwards is what
# catches a write.
#
# Usage: tarball_build_test.sh CLONE_DIR
set -euo pipefail

clone=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

tarball=$(find_built "$clone/build/dist" 'things-*.tar.gz')
name=$(basename "$tarball" .tar.gz)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

as=()
builder=$(real_user)
if is_real_root; then
  if second_user_work; then
    nobody_home
    mkdir "$work/build"
    chown "$nobody" "$work/build"
    as=("${as_nobody_at_home[@]}")
    builder=nobody
  else
    echo "the read-only tree does not stop root, who builds: $no_second_user"
  fi
fi
mkdir "$work/source"
tar -xzf "$tarball" -C "$work/source"
tree=$work/source/$name
chmod -R a-w "$tree"
before=$(tree_listing "$tree")

build=$work/build
run_quietly "cmake -S $name -B elsewhere, as $builder" "${as[@]}" cmake -S "$tree" -B "$build"
run_quietly "the build of $name, as $builder" "${as[@]}" cmake --build "$build" --parallel "$jobs"
[[ -x $build/things ]] || fail "the build of $name made no program at elsewhere/things"

diff <(echo "$before") <(tree_listing "$tree") >&2 || fail "building $name changed its tree"
echo "$name builds elsewhere, tests included, as $builder, the tree read-only and unchanged"
