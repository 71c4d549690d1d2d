# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm Linux, where plain char is unsigned, with
# Debian's cross compiler; the programs run under qemu-user, static and
# position-independent (see linux-cross.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(things_cross_target aarch64-linux-gnu)
set(things_cross_static_pie ON)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
