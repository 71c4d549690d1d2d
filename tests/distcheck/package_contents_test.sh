#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the binary packages that package_build_test.sh built: the control
# fields, the dependencies, the files, the debug symbols package, and an
# install and removal with the README's commands in a private root, so
# that the machine's own packages are never touched.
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

# A private root, so that the machine's own packages are never touched:
# its dpkg database holds, as installed, the one package that things
# depends on, the C library, without dependencies of its own.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" \
  "$root/var/lib/dpkg/triggers"
# shellcheck disable=SC2016 # dpkg-query's fields, not the shell's
dpkg-query -W -f='Package: ${Package}\nStatus: install ok installed\nMulti-Arch: ${Multi-Arch}\nArchitecture: ${Architecture}\nVersion: ${Version}\nMaintainer: ${Maintainer}\nDescription: ${binary:Summary}\n\n' \
  "libc6:$(dpkg --print-architecture)" >"$root/var/lib/dpkg/status"

# The README's own commands install and remove it, as a user gives them to
# sudo or to su -c. su keeps the user's PATH, which lacks the sbin folders
# where dpkg looks for ldconfig; apt-get gives dpkg a PATH of its own. So
# they run with Debian's PATH for a user, by sh, in a folder that holds
# the package where the README has it, and apt-get reads settings for the
# private root alone, none of the machine's, its package lists included.
# apt-get never runs as root here, where a slip in those settings would
# reach the machine's packages: the real root hands the commands to
# nobody, and where it cannot, dpkg installs and removes instead, and the
# test ends skipped.
readme=$(tar -xzOf "$(find_built "$packages" 'things_*.orig.tar.gz')" --wildcards '*/README.md')
# Prints the README's command `sudo apt-get $1...`, without sudo.
readme_command() {
  grep -m 1 -E "^sudo apt-get $1" <<<"$readme" | sed -e 's/^sudo //' -e 's/ *#.*//' ||
    fail "the README has no command sudo apt-get $1..."
}
install=$(readme_command 'install \./')
remove=$(readme_command 'remove ')
# The README names the package for amd64.
install=${install/%_amd64.deb/_$(dpkg --print-architecture).deb}
user=$work/user
apt=$work/apt
mkdir -p "$user/build/package" "$apt/etc" "$apt/state" "$apt/cache"
cp "$package" "$user/build/package/"
cat >"$apt/apt.conf" <<END
Dir::Etc::main "/dev/null";
Dir::Etc::parts "$apt/etc";
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$apt/etc";
Dir::Etc::preferences "/dev/null";
Dir::Etc::preferencesparts "$apt/etc";
Dir::State "$apt/state";
Dir::State::status "$root/var/lib/dpkg/status";
Dir::Cache "$apt/cache";
Dir::Log "$apt";
DPkg::Options { "--root=$root"; "--log=/dev/null"; "--force-not-root"; };
END
as=()
apt_user=$(real_user)
if [[ $apt_user == "root under fakeroot" ]]; then
  # The kernel's root all the same, whose apt-get would reach the
  # machine's packages through a slip; fakeroot's chown cannot hand the
  # commands to nobody.
  apt_user=
  no_second_user="this is root under fakeroot, which cannot hand them to nobody"
elif is_real_root; then
  apt_user=
  if second_user_work; then
    nobody_home
    chown -R "$nobody" "$root" "$user" "$apt"
    as=("${as_nobody_at_home[@]}")
    apt_user=nobody
  fi
fi
# Runs the README's command $1 as the user, answering yes to its question.
readme_step() {
  # shellcheck disable=SC2016 # the inner shell expands $0
  run_quietly "the README's $1, as $apt_user" "${as[@]}" env APT_CONFIG="$apt/apt.conf" \
    PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games sh -c 'cd "$0" && '"$1" "$user" <<<y
}
dpkg_private() {
  dpkg --root="$root" --log=/dev/null --force-not-root "$@" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg $*"; }
}

if [[ -n $apt_user ]]; then readme_step "$install"; else dpkg_private -i "$package"; fi
grep -q 'Thank you and goodbye' <<<"$(printf '4\n' | "$root/usr/bin/things")" ||
  fail "the packaged program did not run"
if [[ -n $apt_user ]]; then readme_step "$remove"; else dpkg_private -r things; fi
left=$(find "$root" -path "$root/var" -prune -o -type f -print)
[[ -z $left ]] || fail "files left after removal: $left"
echo "$(basename "$package") and $(basename "$debug") hold what they should"
[[ -n $apt_user ]] ||
  skip "the README's apt-get install and remove were left out, dpkg's taking their place: they run as a regular user, and $no_second_user"
echo "installed and removed by the README's $install and $remove, as $apt_user"
