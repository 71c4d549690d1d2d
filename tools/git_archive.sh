# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by tools/dist.sh and tools/package.sh, by the Makefile's
# distcheck and by the tests; not run.

# Succeeds when the folder $1 is the top of a git work tree; otherwise
# sets `no_checkout` to why, on one line. A tarball unpacked inside another
# work tree (a packaging repository, say) is not one, though git finds
# that repository from it. Where git refuses the folder, the reason is
# git's own message: for a clone of another user's, "detected dubious
# ownership", with the setting that lets it in.
# shellcheck disable=SC2034 # no_checkout is for the scripts that source this
is_git_checkout() {
  local top
  if ! top=$(git -C "$1" rev-parse --show-toplevel 2>&1); then
    no_checkout="git says: $(tr -s ' \t\n' ' ' <<<"$top")"
    no_checkout=${no_checkout% }
    return 1
  fi
  if [[ $(realpath -- "$top") != "$(realpath -- "$1")" ]]; then
    no_checkout="it lies inside the work tree $top, as an unpacked tarball may"
    return 1
  fi
}

# Runs git archive with the options $2... on the commit or tree $1 of the
# repository here, packing it as its own .gitattributes say, whatever the
# settings of whoever runs it: core.autocrlf or core.eol would turn line
# ends into CR LF, attributes from core.attributesFile, the system's or
# the clone's .git/info/attributes would add conversions or leave files
# out, and tar.umask would give the files other modes. So git archive runs
# in a scratch repository of no settings of its own that borrows this
# one's objects, with those settings given, in a subshell whose exit
# removes the scratch repository. Every file gets the time of the commit,
# and the modes 0644 and 0755 with tar.umask 022, as a release's files
# should have.
git_archive() (
  local object objects format scratch
  object=$(git rev-parse --verify --quiet "$1") || {
    echo "git_archive: no $1 to archive" >&2
    exit 1
  }
  objects=$(realpath -- "$(git rev-parse --git-path objects)") &&
    format=$(git rev-parse --show-object-format) &&
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/things-archive.XXXXXX") || exit 1
  # The scratch repository goes however this ends, a signal included.
  trap 'rm -rf -- "$scratch"' EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
  git init --quiet --bare --template= --object-format="$format" "$scratch" &&
    echo "$objects" >"$scratch/objects/info/alternates" || exit 1
  GIT_ATTR_NOSYSTEM=1 git --git-dir="$scratch" -c core.autocrlf=false \
    -c core.eol=lf -c core.attributesFile=/dev/null -c tar.umask=0022 \
    archive "${@:2}" "$object"
)
