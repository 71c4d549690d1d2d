#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program needs nothing of the C++ runtime library, only the C
# library: it throws nothing, asks no object for its type, and has no
# static in a function, whose first use takes a guard of the runtime.
# Loading the runtime would cost most of the program's start-up.
#
# Usage: c_library_test.sh PROGRAM
set -euo pipefail

program=$1
# shellcheck source=tests/test_helpers.sh
source "$(dirname "$0")/../test_helpers.sh"

require_command readelf binutils
require_only_c_library "$program"
echo "$program needs the C library alone"
