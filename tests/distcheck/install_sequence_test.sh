#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the README's install steps through the Makefile, in its order, on a
# copy of the tree with one build folder, which holds the cache of the
# tree it was copied from: a user builds; then, as STEPS says, either root
# installs and uninstalls, or the user installs into their home and
# uninstalls, with the README's own commands, run by sh. The user also
# installs into a second prefix and uninstalls it first, which must leave
# the other install as it was. Each uninstall comes after a `make clean`,
# which must leave the records of the installs alone. Each install must
# give a program that runs; each uninstall must leave nothing in its
# destination but the folders that were there before, and a file of the
# user's there. After each of root's steps nothing in the tree may be
# root's. Before root's install the user's build loses its program, so
# that root's install builds it again, in the user's build folder.
#
# Root's steps need the real root (not fakeroot) and a second user, nobody,
# to be the user; root installs under a DESTDIR in the work folder, never
# in /usr/local. Otherwise they are skipped, with the reason. The user's
# steps are nobody's when the real root can hand them to nobody, and the
# caller's otherwise. The user's steps also check that the README gives
# its packages before the clone that needs git from them.
#
# Usage: install_sequence_test.sh SOURCE_DIR root|user
set -euo pipefail

source_dir=$1
steps=$2
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

as_root=false
if [[ $steps == root ]]; then
  if ! is_real_root; then
    skip "root's install steps were left out: they need root, and this is $(real_user)"
  fi
  second_user_work || skip "root's install steps need a regular user to build: $no_second_user"
  as_root=true
elif is_real_root && second_user_work; then
  as_root=true
fi

tree=$work/tree
home=$work/home
mkdir "$tree" "$home"
# The sources alone: no build folder (one that holds a CMakeCache.txt, such
# as a package build's, whose tests may be running now), no git and no
# Debian packaging.
tar -C "$source_dir" --exclude=./build --exclude=./.git --exclude=./debian \
  --exclude-tag-all=CMakeCache.txt -cf - . |
  tar -C "$tree" -xf -
# The tree is a copy of one that was built: its build folder's cache
# names the other tree, which the build must not compile.
mkdir -p "$tree/build/release/tests/CMakeFiles"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$work/original" >"$tree/build/release/CMakeCache.txt"
# Folders the user had before, one with a file of theirs in it.
mkdir -p "$home/.local/bin" "$home/.local/share"
echo "not the program's" >"$home/.local/bin/other"

if $as_root; then
  nobody_home
  chown -R "$nobody" "$tree"
fi

# Runs the command $@ as the user, at home in $home.
as_user() {
  if $as_root; then
    "${as_nobody_at_home[@]}" "$@"
  else
    env HOME="$home" "$@"
  fi
}

# Runs make with the arguments $2... in the tree, as the user when $1 is
# "user" and as root when it is "root"; fails showing its output unless
# it succeeds.
step() {
  local who=$1
  shift
  local as=()
  [[ $who == root ]] || as=(as_user)
  run_quietly "make $* as $who" "${as[@]}" make -C "$tree" "$@"
}

# Runs the README's own command `make $1 PREFIX=...` with sh in the tree,
# as the user; fails showing its output unless it succeeds.
readme_step() {
  local command
  command=$({ grep -m 1 -E "^make $1 PREFIX=" "$tree/README.md" || true; } | sed 's/ *#.*//')
  [[ -n $command ]] || fail "the README has no command make $1 PREFIX=..."
  # shellcheck disable=SC2016 # the inner shell expands $0
  run_quietly "the README's $command, as the user" \
    as_user sh -c 'cd "$0" && '"$command" "$tree"
}

# Checks that nothing in the tree is root's after root's step $1.
check_not_roots() {
  local owned
  owned=$(find "$tree" -user 0)
  [[ -z $owned ]] || fail "root's files in the tree after $1:"$'\n'"$owned"
}

# Checks that make clean left in build/ only the records of installs.
check_cleaned() {
  [[ $(ls -A "$tree/build") == installed ]] ||
    fail "make clean left in build/: $(ls -A "$tree/build")"
}

# Checks that the program installed under the prefix $1 runs a session.
check_runs() {
  [[ -x $1/bin/things ]] || fail "no program at $1/bin/things"
  [[ $(printf '4\n' | "$1/bin/things" | tail -n 1) == "Thank you and goodbye" ]] ||
    fail "the program under $1 does not run"
}

# Checks that what is left of the folder $1 is exactly the paths $2...,
# nothing when none is given.
check_left() {
  local folder=$1
  shift
  local left
  left=$(if [[ -e $folder ]]; then find "$folder" | LC_ALL=C sort; fi)
  [[ $left == "$(printf '%s\n' "$@" | LC_ALL=C sort | sed '/^$/d')" ]] ||
    fail "left in $folder after uninstalling:"$'\n'"$left"
}

step user build
grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$tree" "$tree/build/release/CMakeCache.txt" ||
  fail "make build kept a cache made for another tree"
[[ ! -e $tree/build/release/tests/CMakeFiles ]] ||
  fail "make build kept the objects of a build for another tree"

if [[ $steps == root ]]; then
  as_user rm "$tree/build/release/things"
  step root install DESTDIR="$work/root"
  check_not_roots "make install"
  check_runs "$work/root/usr/local"
  step user clean
  check_cleaned
  step root uninstall DESTDIR="$work/root"
  check_not_roots "make uninstall"
  check_left "$work/root"
  echo "root's install steps worked in the README's order"
  exit 0
fi

packages=$({ grep -n -m 1 'apt-get install' "$tree/README.md" || true; } | cut -d : -f 1)
clone=$({ grep -n -m 1 'git clone' "$tree/README.md" || true; } | cut -d : -f 1)
((${packages:-0} > 0 && ${clone:-0} > packages)) ||
  fail "the README does not give the packages (line ${packages:-none}) before git clone (line ${clone:-none})"

# The README's PREFIX.
local_prefix=$home/.local
other_prefix=$home/opt/things
readme_step install
step user install PREFIX="$other_prefix"
check_runs "$local_prefix"
check_runs "$other_prefix"
step user clean
check_cleaned
step user uninstall PREFIX="$other_prefix"
check_left "$home/opt"
check_runs "$local_prefix"
readme_step uninstall
check_left "$local_prefix" "$local_prefix" "$local_prefix/bin" \
  "$local_prefix/bin/other" "$local_prefix/share"
[[ $(cat "$local_prefix/bin/other") == "not the program's" ]] ||
  fail "uninstalling changed the user's own file"

if as_user make -C "$tree" uninstall PREFIX="$local_prefix" >"$work/make.log" 2>&1; then
  fail "a second uninstall succeeded"
fi
grep -qx "make uninstall: .* $local_prefix" "$work/make.log" ||
  fail "a second uninstall does not say what it found nothing of"

echo "the user's install steps worked in the README's order, as $(if $as_root; then echo nobody; else real_user; fi)"
