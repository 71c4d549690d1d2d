# SPDX-License-Identifier: MIT
# Cross build for 64-bit IBM Z Linux, s390x, which is big-endian and where
# plain char is unsigned, with Debian's cross compiler; the programs run
# under qemu-user (see linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(things_cross_target s390x-linux-gnu)
# Static but position-dependent: Debian 12's C library for s390x has no
# rcrt1.o, the start file of a static PIE program, which relocates it as it
# starts, so -static-pie cannot link there. The programs load at the
# address they were linked for; they are built to be tested under
# qemu-user, not to be installed.
set(things_cross_static_pie OFF)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
