# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm Linux, where plain char is unsigned, with
# Debian's cross compiler; the programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static, so that qemu-user needs no Arm libraries to run them, and yet
# position-independent, as the hardened build makes every program, so that
# an Arm kernel loads them at a random address: the C library relocates a
# static PIE program itself as it starts. -static-pie takes
# position-independent code only. (After -static the compiler would drop a
# -pie; a -pie after -static-pie would link against the shared C library.)
set(CMAKE_CXX_FLAGS_INIT -fPIE)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static-pie)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
