# SPDX-License-Identifier: MIT
# Cross build for 32-bit x86 Linux, i386, where size_t and long are 32
# bits, with Debian's cross compiler; the programs run under qemu-user,
# static and position-independent (see linux-cross.cmake). Debian's i386
# baseline has no SSE2: this compiler builds for a plain i686 and does not
# define __SSE2__, so the console's scans use their standard C++ chunk
# tests here, as on arm64 and s390x, and not the SSE2 ones of x86-64.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(things_cross_target i686-linux-gnu)
set(things_cross_static_pie ON)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
