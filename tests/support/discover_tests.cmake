# Registers a test program's cases with CTest. Run after the program is built:
#   cmake -D TEST_TARGET=... -D TEST_EXECUTABLE=... -D TEST_WORKING_DIR=...
#         -D TEST_ENVIRONMENT=... -D SKIPS_FILE=... -D BATCH=... -D CTEST_FILE=...
#         -P discover_tests.cmake
# With BATCH 1 each case is a CTest test of its own, named as the program
# names it: what --gtest_filter takes, the same from build to build. A
# parameter's printed value stays out of the name (a value without a PrintTo
# prints as its bytes, addresses and all); a parameterised suite names its
# cases with a name generator (PrintedParamName in param_name.h).
# With BATCH above 1 each CTest test runs at most BATCH of the program's
# cases, in one process: a sanitizer's process pays much at start and at exit
# (its shadow memory, the libraries' relocations, the leak scan), more than
# most cases take. A failing case is still named in its batch's output.
# Either way a program whose cases all skip ends with 77, CTest's skip (see
# ctest_skips.h): a failing case whose output tells of skipped ones is not
# taken for a skip. A program that cannot list its cases is a failing test
# showing why, not a build that stops.

cmake_minimum_required(VERSION 3.25)

execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)

# Every case's process: where it runs, what it may take (a hung case still
# ends), its environment, and where it reports its skips.
set(environment ${TEST_ENVIRONMENT} "KEPLAN_CTEST_SKIPS=${SKIPS_FILE}")
macro(add_properties name timeout)
    string(APPEND script
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
        " TIMEOUT ${timeout} SKIP_RETURN_CODE 77 ENVIRONMENT [==[${environment}]==]")
endmacro()

if(NOT result EQUAL 0)
    get_filename_component(directory "${CTEST_FILE}" DIRECTORY)
    set(said "${directory}/${TEST_TARGET}_listing.txt")
    file(WRITE "${said}" "${TEST_EXECUTABLE} could not list its tests (${result}):\n${listing}${errors}")
    message(WARNING "${TEST_EXECUTABLE} could not list its tests (${result}): its CTest test "
                    "${TEST_TARGET}_NOT_LISTED fails with what it said.\n${listing}${errors}")
    set(script "add_test([==[${TEST_TARGET}_NOT_LISTED]==] [==[${CMAKE_COMMAND}]==] -E cat [==[${said}]==])\n")
    add_properties("${TEST_TARGET}_NOT_LISTED" 60)
    string(APPEND script " WILL_FAIL TRUE)\n")
    file(WRITE "${CTEST_FILE}" "${script}")
    return()
endif()

# The listing: a suite's name at the start of a line, its cases indented
# below it; either may carry a comment on its parameter after a '#', which
# may hold anything, so it goes before the lines are split.
string(REGEX REPLACE "[ \t]*#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "[" "" listing "${listing}")
string(REPLACE "]" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(cases)
set(disabled)
set(suite)
foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)$")
        set(case "${CMAKE_MATCH_1}")
        # As the program takes a suite or case for disabled.
        if(suite MATCHES "(^|/)DISABLED_" OR case MATCHES "(^|/)DISABLED_")
            list(APPEND disabled "${suite}${case}")
        else()
            list(APPEND cases "${suite}${case}")
        endif()
    elseif(line MATCHES "^([^ ]+\\.)$")
        set(suite "${CMAKE_MATCH_1}")
    endif()
endforeach()

set(script "")
if(NOT BATCH GREATER 1)
    foreach(case IN LISTS cases)
        string(APPEND script
            "add_test([==[${case}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${case}]==])\n")
        add_properties("${case}" 120)
        string(APPEND script ")\n")
    endforeach()
    # Listed as CTest lists a disabled test; run only if enabled by hand.
    foreach(case IN LISTS disabled)
        string(APPEND script
            "add_test([==[${case}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${case}]==]"
            " --gtest_also_run_disabled_tests)\n")
        add_properties("${case}" 120)
        string(APPEND script " DISABLED TRUE)\n")
    endforeach()
    if(script STREQUAL "")
        set(script "add_test([==[${TEST_TARGET}_NO_TESTS]==] ${TEST_TARGET}_NO_TESTS)\n")
    endif()
    file(WRITE "${CTEST_FILE}" "${script}")
    return()
endif()

# A disabled case does not run in a batch, as it does not on its own.
list(LENGTH cases count)
if(count EQUAL 0)
    file(WRITE "${CTEST_FILE}" "add_test([==[${TEST_TARGET}_NO_TESTS]==] ${TEST_TARGET}_NO_TESTS)\n")
    return()
endif()
# As many batches as BATCH cases make; the cases are dealt out to them in
# turn, so that a suite of slow cases is shared among the batches.
math(EXPR batches "(${count} + ${BATCH} - 1) / ${BATCH}")
foreach(number RANGE 1 ${batches})
    math(EXPR i "${number} - 1")
    set(filter "")
    set(n 0)
    while(i LESS count)
        list(GET cases ${i} case)
        string(APPEND filter ":${case}")
        math(EXPR n "${n} + 1")
        math(EXPR i "${i} + ${batches}")
    endwhile()
    string(SUBSTRING "${filter}" 1 -1 filter)
    # Each case may take as long as it would on its own, up to a limit that
    # a hung case still reaches.
    math(EXPR timeout "120 * ${n}")
    if(timeout GREATER 1200)
        set(timeout 1200)
    endif()
    set(name "${TEST_TARGET}[${number}/${batches}]")
    string(APPEND script
        "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
    add_properties("${name}" ${timeout})
    string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
