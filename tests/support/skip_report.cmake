# Prints the cases the test programs skipped, each with its reason (see
# ctest_skips.h). CTest runs it after its summary, which names skipped tests
# but shows none of their output, and no case skipped within a batch.
#   cmake -D SKIPS_FILE=... -P skip_report.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${SKIPS_FILE}")
    return()
endif()
file(READ "${SKIPS_FILE}" text)
# A reason may hold a semicolon, CMake's list separator.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
list(FILTER lines EXCLUDE REGEX "^$")
if(NOT lines)
    return()
endif()
list(REMOVE_DUPLICATES lines)
list(SORT lines)
list(LENGTH lines count)
set(report "Cases skipped (${count}), and why:")
foreach(line IN LISTS lines)
    string(APPEND report "\n\t${line}")
endforeach()
string(REPLACE "<semicolon>" ";" report "${report}")
message("${report}")
