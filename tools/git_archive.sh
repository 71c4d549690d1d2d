# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by tools/dist.sh and tools/package.sh, not run.

# Runs git archive with the arguments $@, packing what the repository holds
# as the repository's own .gitattributes say, whatever the settings of
# whoever runs it: core.autocrlf or core.eol would turn line ends into
# CR LF, attributes from core.attributesFile or the system's would add
# conversions of their own, and tar.umask would give the files other
# modes. Every file gets the time of the commit, and the modes 0644 and
# 0755 with tar.umask 022, as a release's files should have.
git_archive() {
  GIT_ATTR_NOSYSTEM=1 git -c core.autocrlf=false -c core.eol=lf \
    -c core.attributesFile=/dev/null -c tar.umask=0022 archive "$@"
}
