# SPDX-License-Identifier: MIT
# What every cross build for Linux shares: Debian's cross compiler for the
# GNU target things_cross_target (aarch64-linux-gnu, say), with that
# target's libraries in /usr/<that target>, and programs that run
# under qemu-user. A toolchain file sets things_cross_target,
# things_cross_static_pie, CMAKE_SYSTEM_PROCESSOR and
# CMAKE_CROSSCOMPILING_EMULATOR, then includes this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${things_cross_target}-gcc)
set(CMAKE_CXX_COMPILER ${things_cross_target}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${things_cross_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Static, so that qemu-user needs no libraries of the target to run them.
# With things_cross_static_pie on, position-independent too, as the
# hardened build makes every program, so that the target's kernel loads
# them at a random address: the C library relocates a static PIE program
# itself as it starts. -static-pie takes position-independent code only.
# (After -static the compiler would drop a -pie; a -pie after -static-pie
# would link against the shared C library.) Off, they are plain static
# programs, loaded at the address they were linked for.
if(things_cross_static_pie)
  set(CMAKE_CXX_FLAGS_INIT -fPIE)
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static-pie)
else()
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()
