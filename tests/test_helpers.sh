# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Shared by the shell tests; sourced, not run. Sourcing it makes `work`, a
# folder for the test alone: run by ctest, THINGS_SCRATCH_DIR/NAME in the
# build tree, emptied when the test starts, so that what a test killed at
# its timeout left is gone at the next run or at `make clean`; run by hand,
# a temporary folder. Either is removed when the test ends.

# The tests read what the tools they run say (man, lexgrog, lintian,
# readelf, tar and more), and those speak the caller's language, or warn
# when it names a locale that is not installed. C.UTF-8 is on every Debian
# system and gives the messages the tests expect; LANGUAGE would still
# choose the translations.
export LC_ALL=C.UTF-8
unset LANGUAGE
# Whatever the caller's umask, what the tests make is open to the second
# user that some of them hand steps to; those that try another umask set it
# themselves.
umask 022

# No file that a test or what it runs writes may grow past 256 MiB, some 40
# times the largest that a build here makes: a program under test that
# writes forever fails instead of filling the disk.
ulimit -f $((256 * 1024))
# Nor may one take more than 4 GiB of address space, over ten times the
# most that one takes in a passing test (a compile, some 350 MiB, in the
# distcheck tests): one that allocates without end fails, saying that it
# cannot allocate memory, instead of taking the machine's. This is the soft
# limit, which a test lifts for a run of this tree's own tests, since they
# bound themselves. A sanitized program reserves terabytes of address
# space, which no such bound leaves it; where ASan's own bound on resident
# memory holds (ASAN_OPTIONS names hard_rss_limit_mb, as the test-sanitized
# preset's does), it is the only one.
if [[ ${ASAN_OPTIONS:-} != *hard_rss_limit_mb=* ]]; then
  ulimit -S -v $((4 * 1024 * 1024))
fi

# Removes `work`, read-only folders in it included.
remove_work() {
  chmod -R u+w -- "$work" 2>/dev/null || true
  rm -rf -- "$work"
}
if [[ -n ${THINGS_SCRATCH_DIR:-} && -n ${THINGS_TEST_NAME:-} ]]; then
  work=$THINGS_SCRATCH_DIR/$THINGS_TEST_NAME
  remove_work
  mkdir -p -- "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/things-test.XXXXXX")
fi
trap remove_work EXIT

# Reports a failed check and ends the test.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Fails the test, saying $3, unless the file $2 holds what the file $1,
# the expected one, holds. The failure shows the first 40 lines of their
# unified diff, control characters and other bytes outside ASCII written
# as cat -v writes them, each cut at 300 characters, and how many lines
# more there are.
compare() {
  cmp -s -- "$1" "$2" && return
  local lines more=
  diff -u --text --label "$1 (expected)" --label "$2" -- "$1" "$2" |
    cat -v | cut -c -300 >"$work/compare.diff" || true
  lines=$(wc -l <"$work/compare.diff")
  ((lines <= 40)) || more=$'\n'"... and $((lines - 40)) more lines of the diff"
  fail "$3"$'\n'"$(head -n 40 "$work/compare.diff")$more"
}

# Ends the test as skipped, with status 77, which ctest reports as such,
# for the reason $1, printed on one line: `make test` finds it in ctest's
# report (tests/skipped_tests.sh). ctest keeps only the start of a long
# output, so a test skips before it prints much.
skip() {
  echo "SKIPPED: $1"
  exit 77
}

# Ends the test as skipped when the command $1 is missing, naming the
# Debian package $2 that has it.
require_command() {
  if ! command -v "$1" >/dev/null; then
    skip "$1 is missing; install the Debian package $2"
  fi
}

# is_git_checkout, as the release scripts decide it.
# shellcheck source=tools/git_archive.sh
source "$(dirname "${BASH_SOURCE[0]}")/../tools/git_archive.sh"

# Ends the test as skipped when $1 is not a git checkout, which $2 needs.
require_git_checkout() {
  require_command git git
  is_git_checkout "$1" || skip "$1 is not a git checkout, which $2 needs: $no_checkout"
}

# Prints the user the test runs as: the kernel's real user, not the root
# that fakeroot makes id say, with "under fakeroot" after it then.
real_user() {
  local uid
  uid=$(awk '$1 == "Uid:" { print $2 }' /proc/self/status 2>/dev/null) || uid=
  echo "$(id -un "${uid:-$(id -u)}" 2>/dev/null || echo "${uid:-$(id -u)}")${FAKEROOTKEY:+ under fakeroot}"
}

# Succeeds when the test runs as the real root. Under fakeroot it does not,
# even where the kernel's real user is root.
is_real_root() {
  [[ $(real_user) == root ]]
}

# The regular user that tests run as root hand their second builds and
# installs to.
nobody=65534:65534
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)

# Succeeds when nobody can work in a folder of its own in the folder $1.
nobody_can_work_in() {
  local probe status
  [[ -d $1 ]] || return 1
  probe=$(mktemp -d "$1/nobody.XXXXXX") || return 1
  chown "$nobody" "$probe" && "${as_nobody[@]}" touch "$probe/file" 2>/dev/null
  status=$?
  rm -rf "$probe"
  return "$status"
}

# Run as root, readies `work` for steps that nobody takes there, or sets
# `no_second_user` to why it cannot and fails. Root must be able to give
# files to nobody, which a user namespace that maps only one user (as
# unshare --map-root-user makes) cannot; and nobody must reach the work
# folder, which a tree in root's home keeps from other users. A step of
# its own that fails, fails the test.
# shellcheck disable=SC2034 # no_second_user is for the tests that source this
second_user_work() {
  if ! command -v setpriv >/dev/null; then
    no_second_user="setpriv is missing; install the Debian package util-linux"
    return 1
  fi
  local probe
  probe=$(mktemp "$work/chown.XXXXXX") || fail "cannot make a file in $work"
  if ! chown "$nobody" "$probe" 2>/dev/null; then
    rm -f "$probe"
    no_second_user="root cannot give files to another user here (in a user namespace that maps root alone?)"
    return 1
  fi
  rm -f "$probe"
  chmod 755 "$work" || fail "cannot open $work to nobody"
  if ! nobody_can_work_in "$work"; then
    no_second_user="nobody cannot reach $work"
    return 1
  fi
}

# After second_user_work, makes $work/home nobody's, with a temporary
# folder of its own, since root's may be private, and sets
# `as_nobody_at_home` to the command prefix that runs a command as nobody
# there.
# shellcheck disable=SC2034 # as_nobody_at_home is for the tests that source this
nobody_home() {
  mkdir -p "$work/home/tmp"
  chown -R "$nobody" "$work/home"
  as_nobody_at_home=("${as_nobody[@]}" env HOME="$work/home" TMPDIR="$work/home/tmp")
}

# Runs the command $2... with its output kept back; when it fails, shows
# the output and fails the test, saying that $1 failed.
run_quietly() {
  local what=$1
  shift
  "$@" >"$work/quiet.log" 2>&1 || { cat "$work/quiet.log" >&2; fail "$what"; }
}

# Clones the git checkout $1 into $2 and commits there the changes of its
# working tree, new files that git does not ignore included, with the
# author, committer and dates of its last commit: two clones of one tree
# hold the same commit, and give the same tarball. The clone's objects are
# copies, not links to the source's, so that the clone can be given to
# another user. The diff and the commit are made as git makes them by
# default, whatever the caller's settings of prefixes, colours, external
# diff programs or signing.
clone_with_changes() {
  local source=$1 clone=$2
  git clone --quiet --no-hardlinks "$source" "$clone"
  git -C "$source" diff --binary --no-color --no-ext-diff --no-textconv \
    --src-prefix=a/ --dst-prefix=b/ HEAD | git -C "$clone" apply --allow-empty
  (cd "$source" && git ls-files --others --exclude-standard -z |
    xargs -0 --no-run-if-empty cp --parents -t "$clone")
  git -C "$clone" add --all
  if ! git -C "$clone" diff --cached --quiet; then
    local last
    mapfile -t last < <(git -C "$source" log -1 --date=raw \
      --format='%an%n%ae%n%ad%n%cn%n%ce%n%cd')
    GIT_AUTHOR_NAME=${last[0]} GIT_AUTHOR_EMAIL=${last[1]} \
      GIT_AUTHOR_DATE=${last[2]} GIT_COMMITTER_NAME=${last[3]} \
      GIT_COMMITTER_EMAIL=${last[4]} GIT_COMMITTER_DATE=${last[5]} \
      git -C "$clone" -c commit.gpgsign=false commit --quiet --no-verify \
      --message "Working tree"
  fi
}

# Makes a home in the new folder $1 whose git settings turn line ends into
# CR LF (core.autocrlf=true, core.eol=crlf, and `* text eol=crlf` in its
# own attributes file) and give archives the umask 0077, and sets
# `git_settings` to the command prefix that runs a command under them.
crlf_git_home() {
  mkdir "$1"
  printf '* text eol=crlf\n' >"$1/attributes"
  printf '[core]\n\tautocrlf = true\n\teol = crlf\n\tattributesFile = %s\n[tar]\n\tumask = 0077\n' \
    "$1/attributes" >"$1/.gitconfig"
  git_settings=(env HOME="$1" XDG_CONFIG_HOME="$1/.config" GIT_CONFIG_GLOBAL="$1/.gitconfig")
  [[ $("${git_settings[@]}" git config --global core.autocrlf) == true ]] ||
    fail "git does not read the settings made for it"
}

# Prints every path below the folder $1 with its type and mode, then every
# file's SHA-256 sum: two folders that print the same hold the same.
tree_listing() {
  (cd "$1" && find . -mindepth 1 -printf '%y %m %P\n' | LC_ALL=C sort &&
    find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)
}

# Prints the last of the options in $1, a compile command or a compiler's
# record of its options, that matches the extended regular expression $2:
# of the options of one kind, the last counts.
last_option() {
  local options option found=
  read -ra options <<<"$1"
  for option in "${options[@]}"; do
    if [[ $option =~ $2 ]]; then
      found=$option
    fi
  done
  echo "$found"
}

# Makes the package builds from here on a packager's: with the flags
# Debian's tools give and none of the environment's own build options
# (nostrip, say, would make another package than the checks expect), and
# without the packages' tests, which the tarball's checks run themselves.
packager_environment() {
  unset CFLAGS CPPFLAGS CXXFLAGS LDFLAGS DEB_BUILD_MAINT_OPTIONS DEB_BUILD_PROFILES
  export DEB_BUILD_OPTIONS=nocheck
}

# Prints the first file in the folder $1 whose name matches the pattern $2,
# or ends the test as skipped when there is none: the packages were not
# built, because a tool that builds them is missing. It runs in a command
# substitution, which takes its standard output, so the reason goes to
# standard error.
find_built() {
  local found
  found=$(find "$1" -maxdepth 1 -name "$2" -print -quit 2>/dev/null || true)
  if [[ -z $found ]]; then
    skip "no $2 in $1: the packages were not built" >&2
  fi
  echo "$found"
}

# Fails unless the ELF program $1 needs the C library alone: its NEEDED
# list is libc.so.6 and nothing else. Otherwise the failure names each
# library it needs besides, and each symbol it takes from outside the C
# library, such as __cxa_guard_acquire for a static inside a function, or
# a vtable of run-time type information.
require_only_c_library() {
  local needed symbols
  needed=$(readelf -d "$1" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]$/\1/p') ||
    fail "readelf cannot read $1"
  [[ $needed == libc.so.6 ]] && return
  [[ -n $needed ]] || fail "$1 needs no library at all: it is not linked dynamically"
  symbols=$(nm -D -C --undefined-only "$1" 2>/dev/null |
    awk '$1 == "U" && $0 !~ /@GLIBC_[0-9.]+$/ { $1 = ""; print " " $0 }' || true)
  [[ -n $symbols ]] ||
    symbols="  none: the link names libraries that nothing uses (no --as-needed)"
  fail "$1 needs more than the C library: $(paste -sd ' ' <<<"$needed")"$'\n'"symbols from outside it:"$'\n'"$symbols"
}
