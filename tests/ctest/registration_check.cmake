# How a test program's cases meet CTest, checked on ctest_fixture:
#   cmake -D CHECK=names|unlisted|ctest -D FIXTURE=... -D SAMPLES=... -D SUPPORT=...
#         -D CTEST=... -D SCRATCH=... -P registration_check.cmake
# names:    each case is a test named as the program names it, the same from
#           one listing to the next, a parameter's bytes nowhere; batches hold
#           every case that is not disabled once.
# unlisted: a program that cannot list its cases is a failing test saying why,
#           and a sample looked up before main is why, though it is there.
# ctest:    CTest's own output, as a person reads it without -V: a skip is
#           Skipped and its reason is printed after the summary, a failure is
#           Failed even when its suite's set-up skipped the case, and a missing
#           sample fails the case that reads it, naming it.
cmake_minimum_required(VERSION 3.25)

function(fail)
    string(JOIN "" text ${ARGN})
    message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/Testing/Temporary")
set(skips "${SCRATCH}/Testing/Temporary/SkippedCases.txt")

# Registers the fixture's cases into <file>, BATCH cases to a test.
function(discover file batch)
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -D TEST_TARGET=ctest_fixture -D "TEST_EXECUTABLE=${FIXTURE}"
                -D "TEST_WORKING_DIR=${SCRATCH}" -D "TEST_ENVIRONMENT=KEPLAN_CHECK=1"
                -D "SKIPS_FILE=${skips}" -D "BATCH=${batch}" -D "CTEST_FILE=${file}"
                -P "${SUPPORT}/discover_tests.cmake"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE said
        ERROR_VARIABLE said)
    if(NOT result EQUAL 0)
        fail("registering the cases stopped (${result}):\n${said}")
    endif()
    set(said "${said}" PARENT_SCOPE)
endfunction()

# The names of the tests a registration file adds.
function(names_in file out)
    file(READ "${file}" text)
    string(REGEX MATCHALL "add_test\\(\\[==\\[[^=\n]*\\]==\\]" adds "${text}")
    set(names)
    foreach(add IN LISTS adds)
        string(REGEX REPLACE "^add_test\\(\\[==\\[(.*)\\]==\\]$" "\\1" name "${add}")
        list(APPEND names "${name}")
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Runs CTest as a person does, in a folder whose tests <file> registers.
function(run_ctest folder file out)
    file(MAKE_DIRECTORY "${folder}/Testing/Temporary")
    file(WRITE "${folder}/CTestTestfile.cmake" "include([==[${file}]==])\n")
    set(KEPLAN_CTEST_SKIPS "${skips}")
    set(KEPLAN_SKIP_REPORT "${SUPPORT}/skip_report.cmake")
    configure_file("${SUPPORT}/CTestCustom.cmake.in" "${folder}/CTestCustom.cmake" @ONLY)
    execute_process(
        COMMAND "${CTEST}" --output-on-failure
        WORKING_DIRECTORY "${folder}"
        OUTPUT_VARIABLE said
        ERROR_VARIABLE said)
    set(${out} "${said}" PARENT_SCOPE)
endfunction()

function(expect text pattern what)
    if(NOT text MATCHES "${pattern}")
        fail("${what}: no match for\n  ${pattern}\nin\n${text}")
    endif()
endfunction()

set(enabled
    Fixture.Passes
    Fixture.SkipsWithAReason
    Fixture.Fails
    Fixture.FindsASampleThatIsThere
    Fixture.ReadsAMissingSample
    FailingSetUp.NeedsTheSuitesSample
    Bytes/Unprinted.Runs/0
    Bytes/Unprinted.Runs/1
    Answers/Printed.Runs/NoThenNo
    Answers/Printed.Runs/Force2Asks
    Answers/Printed.Runs/8
    Writers/Numbers.Run/2
    Writers/Numbers.Run/32767)

if(CHECK STREQUAL "names")
    # Two listings, as two builds make: the unprinted parameters' bytes hold
    # addresses that differ from one process to the next.
    discover("${SCRATCH}/first.cmake" 1)
    discover("${SCRATCH}/second.cmake" 1)
    file(READ "${SCRATCH}/first.cmake" first)
    file(READ "${SCRATCH}/second.cmake" second)
    if(NOT first STREQUAL second)
        fail("two listings registered different tests:\n${first}\n----\n${second}")
    endif()
    if(first MATCHES "#|byte object|GetParam")
        fail("a parameter's printed value is in the registration:\n${first}")
    endif()
    names_in("${SCRATCH}/first.cmake" names)
    set(expected ${enabled} Fixture.DISABLED_WaitsItsTurn)
    list(SORT names)
    list(SORT expected)
    if(NOT names STREQUAL expected)
        fail("registered\n  ${names}\nnot\n  ${expected}")
    endif()
    foreach(name IN LISTS enabled)
        expect("${first}" "add_test\\(\\[==\\[${name}\\]==\\] [^\n]*--gtest_filter=${name}\\]==\\]\\)\nset_tests_properties\\(\\[==\\[${name}\\]==\\] PROPERTIES [^\n]* SKIP_RETURN_CODE 77 ENVIRONMENT \\[==\\[KEPLAN_CHECK=1;KEPLAN_CTEST_SKIPS=${skips}\\]==\\]\\)\n"
               "${name}'s registration")
    endforeach()
    expect("${first}" "Fixture.DISABLED_WaitsItsTurn\\]==\\] PROPERTIES [^\n]* DISABLED TRUE\\)" "the disabled case")

    # In batches of three: every case that is not disabled in one batch.
    discover("${SCRATCH}/batches.cmake" 3)
    names_in("${SCRATCH}/batches.cmake" names)
    set(expected "ctest_fixture[1/5];ctest_fixture[2/5];ctest_fixture[3/5];ctest_fixture[4/5];ctest_fixture[5/5]")
    if(NOT names STREQUAL expected)
        fail("batches\n  ${names}\nnot\n  ${expected}")
    endif()
    file(READ "${SCRATCH}/batches.cmake" batches)
    string(REGEX MATCHALL "--gtest_filter=[^]]*" filters "${batches}")
    string(REPLACE "--gtest_filter=" "" filters "${filters}")
    string(REPLACE ":" ";" batched "${filters}")
    list(SORT batched)
    set(expected ${enabled})
    list(SORT expected)
    if(NOT batched STREQUAL expected)
        fail("the batches run\n  ${batched}\nnot\n  ${expected}")
    endif()
elseif(CHECK STREQUAL "unlisted")
    set(ENV{CTEST_FIXTURE_EARLY_LOOKUP} 1)
    discover("${SCRATCH}/unlisted.cmake" 1)
    unset(ENV{CTEST_FIXTURE_EARLY_LOOKUP})
    # CMake folds a warning's lines where it likes.
    string(REGEX REPLACE "[ \n]+" " " said "${said}")
    expect("${said}" "could not list its tests \\(Subprocess aborted\\)" "the build's warning")
    names_in("${SCRATCH}/unlisted.cmake" names)
    if(NOT names STREQUAL "ctest_fixture_NOT_LISTED")
        fail("registered ${names}, not ctest_fixture_NOT_LISTED")
    endif()
    run_ctest("${SCRATCH}" "${SCRATCH}/unlisted.cmake" said)
    expect("${said}" "ctest_fixture_NOT_LISTED [.]+\\*\\*\\*Failed" "the test of a program that cannot list")
    expect("${said}" "sample drawing kernel/sheet.ktd looked up outside a test" "why it cannot list")
elseif(CHECK STREQUAL "ctest")
    discover("${SCRATCH}/cases.cmake" 1)
    run_ctest("${SCRATCH}/cases" "${SCRATCH}/cases.cmake" said)
    foreach(name Fixture.Passes Fixture.FindsASampleThatIsThere Bytes/Unprinted.Runs/0 Answers/Printed.Runs/NoThenNo)
        expect("${said}" "${name} [.]+   Passed" "${name}")
    endforeach()
    expect("${said}" "Fixture.SkipsWithAReason [.]+\\*\\*\\*Skipped" "a skip")
    foreach(name Fixture.Fails FailingSetUp.NeedsTheSuitesSample Fixture.ReadsAMissingSample)
        expect("${said}" "${name} [.]+\\*\\*\\*Failed" "${name}")
    endforeach()
    expect("${said}" "sample drawing missing: ${SAMPLES}/no such drawing.dwf" "the missing sample")
    expect("${said}" "sample drawing missing: ${SAMPLES}/no such suite drawing.dwf" "the suite's missing sample")
    expect("${said}" "The following tests did not run:[^\n]*\n[^\n]*Fixture.SkipsWithAReason \\(Skipped\\)\n.*Cases skipped \\(2\\), and why:\n\tFailingSetUp.NeedsTheSuitesSample: its suite's set-up failed\n\tFixture.SkipsWithAReason: the moon is down; and late \\(the second case\\)\n"
           "the skips' reasons after the summary")
    # No result line padded by a long name.
    string(REGEX MATCHALL "Test +#[^\n]*" results "${said}")
    foreach(line IN LISTS results)
        string(LENGTH "${line}" length)
        if(length GREATER 120)
            fail("a result line of ${length} characters:\n${line}")
        endif()
    endforeach()

    # Batched, a skip within a passing batch is reported as well.
    discover("${SCRATCH}/batches.cmake" 3)
    run_ctest("${SCRATCH}/batches" "${SCRATCH}/batches.cmake" said)
    expect("${said}" "Cases skipped \\(2\\), and why:\n\tFailingSetUp.NeedsTheSuitesSample: its suite's set-up failed\n\tFixture.SkipsWithAReason: the moon is down; and late \\(the second case\\)\n"
           "the skips' reasons of batches")
else()
    fail("no check named ${CHECK}")
endif()
