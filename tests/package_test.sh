#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package from the build, checks its control fields and
# contents, then installs and removes it with dpkg in a private root, so the
# machine's own packages are never touched.
#
# Usage: package_test.sh BUILD_DIR
set -euo pipefail

build=$1
# dpkg runs ldconfig and start-stop-daemon, which a regular user's PATH
# on Debian lacks.
export PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/test_helpers.sh"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
packages=("$work"/out/things_*.deb)
[[ -f ${packages[0]} ]] || fail "cpack made no package"
package=${packages[0]}

[[ $(dpkg-deb -f "$package" Package) == things ]] || fail "wrong name"
dpkg-deb -f "$package" Description | grep -q 'named numbers' ||
  fail "no description"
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
for file in ./usr/bin/things ./usr/share/man/man1/things.1; do
  grep -qx -- "$file" <<<"$contents" || fail "package lacks $file"
done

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
[[ -f $root/usr/share/man/man1/things.1 ]] || fail "no manual page installed"
dpkg_private -r things
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[[ -z $left ]] || fail "files left after removal: $left"
echo "package $package installs and removes cleanly"
