#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs a build under DESTDIR and PREFIX, or removes such an install
# again; `make install` and `make uninstall` run it.
#
# Each destination, DESTDIR then PREFIX, has a record of its own in the
# folder RECORD_DIR: the files installed there and the folders the
# installs created, those that were not there before. Uninstalling removes
# that destination's files, then its folders that are left empty, deepest
# first, and drops its record; the records of other destinations stay.
# Uninstalling needs the record alone, not the build, so `make clean`
# keeps RECORD_DIR.
#
# The tree is a user's, and root, installing from it, writes in its build/
# folder: the record, cmake's install_manifest.txt and whatever cmake
# --build made again. Run as root, the script gives all of that to the
# owner of the tree when it ends, whether it succeeded or not, so that
# nothing in the tree is left root's. (A build that make runs as root
# before the script, and that fails, is not handed back: the script never
# runs.) Nothing is written or given away through a link: the record is
# replaced, cmake's manifest removed before cmake writes it, and a link in
# build/ is handed back itself.
#
# Usage: install.sh install|uninstall BUILD_DIR RECORD_DIR DESTDIR PREFIX
set -euo pipefail

action=$1
build=$2
records=$3
destdir=$4
prefix=$5
top=$(realpath -- "$(dirname -- "$0")/..")

# Fails with a one-line message that names the make target.
fail() {
  echo "make $action: $*" >&2
  exit 1
}

# DESTDIR is made absolute, from the current folder as cmake would take
# it, and both are made plain, so that one destination has one record.
[[ $prefix == /* ]] || fail "PREFIX ${prefix:-(empty)} is not an absolute path"
prefix=$(realpath -ms -- "$prefix")
if [[ -n $destdir ]]; then
  destdir=$(realpath -ms -- "$destdir")
  [[ $destdir != / ]] || destdir=
fi
destination=$destdir$prefix
[[ $destination != *$'\n'* ]] || fail "the destination holds a line break"
key=$(printf '%s' "$destination" | sha256sum | cut -c 1-16)
record=$records/installed-$key.txt
manifest=$build/install_manifest.txt

# Succeeds when there is a record of an install into the destination. Its
# first line names the destination; each other line is `file PATH` or
# `folder PATH`.
recorded() {
  [[ -f $record ]] && [[ $(head -n 1 "$record") == "destination $destination" ]]
}

# Writes standard input to the file $1 through a new file renamed over it.
replace() {
  local new
  new=$(mktemp "$1.XXXXXX")
  if ! cat >"$new" || ! chmod 644 "$new" || ! mv -f -- "$new" "$1"; then
    rm -f -- "$new"
    return 1
  fi
}

# Prints the lines of cmake's install manifest; its last one has no line
# end.
manifest_lines() {
  local path
  while IFS= read -r path || [[ -n $path ]]; do
    echo "$path"
  done <"$manifest"
}

# Run as root, gives what is root's in the tree's build/ folder, and that
# folder itself, to the tree's owner, unless the tree is root's own. A link
# there is handed back itself, never what it points to, and a file with
# more than one hard link not at all: it could be one of root's files
# elsewhere.
hand_back() {
  [[ $(id -u) == 0 && -d $top/build && ! -L $top/build ]] || return 0
  local owner
  owner=$(stat -c %u:%g -- "$top")
  [[ $owner != 0:* ]] || return 0
  find "$top/build" -user 0 \( -type d -o -links 1 \) -exec chown -h -- "$owner" {} +
}

# Removes the trial install's folder, if any, and hands the build folder
# back, keeping the script's exit status unless handing back fails.
stage=
finish() {
  local status=$?
  [[ -z $stage ]] || rm -rf -- "$stage"
  hand_back
  exit "$status"
}
trap finish EXIT

install_build() {
  stage=$(mktemp -d "${TMPDIR:-/tmp}/things-install.XXXXXX")

  # A trial install into an empty folder tells the files, and so the
  # folders the install will create. cmake writes its manifest anew: one
  # that another user owns, or a link in its place, is removed first.
  rm -f -- "$manifest"
  DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >/dev/null
  local -A created=()
  local path folder
  while IFS= read -r path; do
    folder=$destdir${path%/*}
    while [[ -n $folder && ! -e $folder && ! -L $folder ]]; do
      created[$folder]=1
      folder=${folder%/*}
    done
  done < <(manifest_lines)

  DESTDIR=$destdir cmake --install "$build" --prefix "$prefix"
  # cmake asks for folders 0755, but mkdir takes the umask away from that:
  # under umask 027 an install into /usr/local would be closed to everyone
  # but root. The folders this install created get 0755 itself.
  for folder in "${!created[@]}"; do
    if [[ -d $folder && ! -L $folder ]]; then
      chmod 755 -- "$folder"
    fi
  done

  local entries
  entries=$(
    {
      if recorded; then
        tail -n +2 "$record"
      fi
      while IFS= read -r path; do
        echo "file $destdir$path"
      done < <(manifest_lines)
      for folder in "${!created[@]}"; do
        if [[ -d $folder ]]; then
          echo "folder $folder"
        fi
      done
    } | LC_ALL=C sort -u
  )
  mkdir -p -- "$records"
  printf 'destination %s\n%s\n' "$destination" "$entries" | replace "$record"
}

uninstall_build() {
  recorded || fail "nothing is recorded in $records as installed in $destination"
  local line folder status=0
  while IFS= read -r line; do
    rm -fv -- "${line#file }" || status=1
  done < <(grep '^file ' "$record")
  # A folder sorts before everything in it, so in reverse order it comes
  # after all of it.
  while IFS= read -r line; do
    folder=${line#folder }
    if [[ -d $folder && ! -L $folder && -n $(find "$folder" -maxdepth 0 -empty) ]]; then
      rmdir -v -- "$folder" || status=1
    fi
  done < <(grep '^folder ' "$record" | LC_ALL=C sort -r)
  ((status == 0)) || fail "not all of $destination could be removed; its record stays"
  rm -f -- "$record"
  rmdir --ignore-fail-on-non-empty -- "$records"
}

case $action in
  install | uninstall) "${action}_build" ;;
  *) fail "the action is install or uninstall, not $action" ;;
esac
