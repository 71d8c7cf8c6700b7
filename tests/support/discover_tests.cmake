# Registers a test program's cases with CTest in batches: each CTest test runs
# at most BATCH of the program's cases, in the order the program lists them,
# in one process. Run after the program is built:
#   cmake -D TEST_TARGET=... -D TEST_EXECUTABLE=... -D TEST_WORKING_DIR=...
#         -D TEST_ENVIRONMENT=... -D BATCH=... -D CTEST_FILE=... -P batch_tests.cmake
# A sanitizer's process pays much at start and at exit (its shadow memory,
# the libraries' relocations, the leak scan): a process per case costs more
# than most cases. A failing case is still named in its batch's output.

execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TEST_EXECUTABLE} could not list its tests (${result}):\n${listing}${errors}")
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
set(suite)
foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)$")
        set(case "${CMAKE_MATCH_1}")
        # A disabled case does not run in a batch, as it does not on its own.
        if(NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
            list(APPEND cases "${suite}${case}")
        endif()
    elseif(line MATCHES "^([^ ]+\\.)$")
        set(suite "${CMAKE_MATCH_1}")
    endif()
endforeach()

list(LENGTH cases count)
if(count EQUAL 0)
    file(WRITE "${CTEST_FILE}" "add_test([==[${TEST_TARGET}_NO_TESTS]==] ${TEST_TARGET}_NO_TESTS)\n")
    return()
endif()
# As many batches as BATCH cases make; the cases are dealt out to them in
# turn, so that a suite of slow cases is shared among the batches.
math(EXPR batches "(${count} + ${BATCH} - 1) / ${BATCH}")
set(script "")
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
        "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
        " TIMEOUT ${timeout}")
    if(TEST_ENVIRONMENT)
        string(APPEND script " ENVIRONMENT [==[${TEST_ENVIRONMENT}]==]")
    endif()
    string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
