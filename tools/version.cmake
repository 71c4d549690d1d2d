# SPDX-License-Identifier: MIT
# Prints the version that the project() call of a CMakeLists.txt gives:
# `cmake -P tools/version.cmake CMakeLists.txt`. The call may be laid out
# in any way, its name in any case and VERSION anywhere among its
# arguments; line comments are dropped first. The version must be written
# out there, as numbers and dots, or the script fails. The file must be a
# regular one: file(READ) reads nothing from a pipe.

if(NOT CMAKE_ARGC EQUAL 4)
  message(FATAL_ERROR "usage: cmake -P version.cmake CMAKELISTS_FILE")
endif()
set(file "${CMAKE_ARGV3}")
file(READ "${file}" text)
string(REGEX REPLACE "#[^\n]*" "" text "${text}")
if(NOT text MATCHES
   "(^|[^A-Za-z0-9_])[Pp][Rr][Oo][Jj][Ee][Cc][Tt][ \t]*\\(([^)]*)\\)")
  message(FATAL_ERROR "${file} has no project() call")
endif()
set(arguments " ${CMAKE_MATCH_2} ")
if(NOT arguments MATCHES
   "[ \t\r\n]VERSION[ \t\r\n]+\"?([0-9]+(\\.[0-9]+)*)\"?[ \t\r\n]")
  message(FATAL_ERROR "${file}: project() gives no VERSION of numbers and dots")
endif()
# On standard output, alone on its line; message() would write to standard
# error or add a prefix.
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${CMAKE_MATCH_1}")
