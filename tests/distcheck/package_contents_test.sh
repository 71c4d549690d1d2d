#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the binary packages that package_build_test.sh built: the control
# fields, the dependencies, the files, the debug symbols package, and an
# install and removal with dpkg in a private root, so that the machine's
# own packages are never touched.
#
# Usage: package_contents_test.sh PACKAGE_DIR
set -euo pipefail

packages=$1
# dpkg runs ldconfig and start-stop-daemon, which a regular user's PATH
# on Debian lacks.
export PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

package=$(find_built "$packages" 'things_*.deb')
debug=$(find "$packages" -maxdepth 1 -name 'things-dbgsym_*.deb' -print -quit)
[[ -n $debug ]] || fail "no things-dbgsym package"

[[ $(dpkg-deb -f "$package" Package) == things ]] || fail "wrong name"
# Output is matched in a string, never on a pipe: grep -q quits at its
# first match, its writer may then die of SIGPIPE, and pipefail takes that
# for a failure.
grep -q 'named numbers' <<<"$(dpkg-deb -f "$package" Description)" ||
  fail "no description"
version=$(dpkg-deb -f "$package" Version)
[[ $(dpkg-deb -f "$debug" Depends) == "things (= $version)" ]] ||
  fail "things-dbgsym does not depend on things (= $version)"
# The C library alone is needed, not the C++ runtime.
depends=$(dpkg-deb -f "$package" Depends)
[[ $depends =~ ^'libc6 (>= '[0-9.]+')'$ ]] ||
  fail "the package should depend on libc6 alone: $depends"
contents=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $NF }' | sort)
expected=$(printf '%s\n' ./usr/bin/things ./usr/share/man/man1/things.1.gz \
  ./usr/share/doc/things/copyright ./usr/share/doc/things/changelog.gz \
  ./usr/share/doc/things/changelog.Debian.gz \
  ./usr/share/lintian/overrides/things | sort)
[[ $contents == "$expected" ]] ||
  fail "the package holds other files than expected:"$'\n'"$contents"

mkdir "$work/unpacked"
dpkg-deb -x "$package" "$work/unpacked"
require_only_c_library "$work/unpacked/usr/bin/things"
[[ $(gzip -dc "$work/unpacked/usr/share/doc/things/changelog.gz" |
  grep -m1 '^## ') == "## ${version%-*},"* ]] ||
  fail "the upstream changelog's latest entry is not for ${version%-*}"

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
grep -q 'Thank you and goodbye' <<<"$(printf '4\n' | "$root/usr/bin/things")" ||
  fail "the packaged program did not run"
dpkg_private -r things
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[[ -z $left ]] || fail "files left after removal: $left"
echo "$(basename "$package") and $(basename "$debug") hold what they should"
