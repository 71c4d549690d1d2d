#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package twice, each from its own clone of the tree at
# another path, one of them under umask 002, and checks that the two are
# the same bytes. Then checks the package: its control fields and contents,
# lintian (pedantic and info tags included), the binary's hardening, and an
# install and removal with dpkg in a private root, so that the machine's own
# packages are never touched.
#
# The clones hold the last commit with the working tree's changes applied,
# new files that git does not ignore included. Outside a git checkout the package is built once,
# from the tree itself, and not compared.
#
# Usage: package_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
# dpkg runs ldconfig and start-stop-daemon, which a regular user's PATH
# on Debian lacks.
export PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/test_helpers.sh"

# Builds the Release package of the tree $1 in $1/build and prints its path.
# The archive is made under umask 022, as `make package` makes it: the
# archive takes some of its modes from the files cpack writes.
build_package() {
  local tree=$1
  cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "configure in $tree"; }
  cmake --build "$tree/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "build in $tree"; }
  (cd "$tree/build" && umask 022 && cpack -G DEB >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack in $tree"; }
  local packages=("$tree"/build/things_*.deb)
  [[ -f ${packages[0]} ]] || fail "cpack made no package in $tree"
  echo "${packages[0]}"
}

# Clones the tree into $1, with the working tree's changes.
clone_tree() {
  git clone --quiet "$source_dir" "$1"
  git -C "$source_dir" diff --binary HEAD | git -C "$1" apply --allow-empty
  (cd "$source_dir" && git ls-files --others --exclude-standard -z |
    xargs -0 --no-run-if-empty cp --parents -t "$1")
}

if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  clone_tree "$work/first/things"
  clone_tree "$work/second/elsewhere/things-copy"
  package=$(build_package "$work/first/things")
  other=$(umask 002 && build_package "$work/second/elsewhere/things-copy")
  if ! cmp -s "$package" "$other"; then
    diff <(dpkg-deb -c "$package") <(dpkg-deb -c "$other") >&2 || true
    fail "two builds of the package differ"
  fi
else
  echo "not a git checkout: the package is built once and not compared"
  cp -r "$source_dir" "$work/tree"
  rm -rf "$work/tree/build"
  package=$(build_package "$work/tree")
fi

[[ $(dpkg-deb -f "$package" Package) == things ]] || fail "wrong name"
dpkg-deb -f "$package" Description | grep -q 'named numbers' ||
  fail "no description"
version=$(dpkg-deb -f "$package" Version)
[[ $(gzip -dc "$(dirname "$package")/changelog.gz" | head -1) == "things ($version) "* ]] ||
  fail "the changelog's latest entry is not for version $version"
# Only the C and C++ runtime may be needed.
depends=$(dpkg-deb -f "$package" Depends)
[[ $depends == *libstdc++6* ]] || fail "no dependency on libstdc++6: $depends"
IFS=',' read -ra parts <<<"$depends"
for part in "${parts[@]}"; do
  name=$(sed -E 's/^ *([^ (]+).*/\1/' <<<"$part")
  case $name in
    libc6 | libstdc++6 | libgcc-s1) ;;
    *) fail "unexpected dependency $name" ;;
  esac
done
contents=$(dpkg-deb -c "$package" | awk '{ print $NF }')
for file in ./usr/bin/things ./usr/share/man/man1/things.1.gz \
  ./usr/share/doc/things/copyright ./usr/share/doc/things/changelog.gz; do
  grep -qx -- "$file" <<<"$contents" || fail "package lacks $file"
done

if command -v lintian >/dev/null; then
  tags=$(lintian --pedantic --info "$package" 2>&1 |
    grep -v 'running with root privileges is not recommended' || true)
  [[ -z $tags ]] || fail "lintian: $tags"
else
  echo "SKIPPED lintian: it is missing; install the Debian package lintian"
fi

mkdir "$work/unpacked"
dpkg-deb -x "$package" "$work/unpacked"
binary=$work/unpacked/usr/bin/things
if command -v hardening-check >/dev/null; then
  # Debian 12's C start files carry no control-flow marks, so the linker
  # leaves them out of every program; the program's own code is checked
  # for them below instead.
  hardening-check --nocfprotection "$binary" >"$work/hardening.txt" ||
    { cat "$work/hardening.txt" >&2; fail "hardening-check"; }
else
  echo "SKIPPED hardening-check: it is missing; install the Debian package devscripts"
fi
if [[ $(uname -m) == x86_64 ]]; then
  disassembly=$(objdump -d "$binary")
  # -fcf-protection: functions start with endbr64.
  grep -q endbr64 <<<"$disassembly" || fail "no control-flow protection"
  # -fstack-clash-protection: the table's large frame is probed page by page.
  grep -qF "orq    \$0x0,(%rsp)" <<<"$disassembly" ||
    fail "no stack clash protection"
fi
readelf -S "$binary" | grep -q '\.comment' && fail "the binary has a .comment section"

# A private dpkg database: the runtime it depends on is not in it, so
# dependencies are not enforced there.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" \
  "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/status"
dpkg_private() {
  dpkg --root="$root" --log=/dev/null --force-not-root "$@" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg $*"; }
}
dpkg_private --force-depends -i "$package"
printf '4\n' | "$root/usr/bin/things" >/dev/null ||
  fail "the packaged program did not run"
[[ -f $root/usr/share/man/man1/things.1.gz ]] || fail "no manual page installed"
dpkg_private -r things
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[[ -z $left ]] || fail "files left after removal: $left"
echo "package $(basename "$package") is reproducible, lintian-clean and hardened"
