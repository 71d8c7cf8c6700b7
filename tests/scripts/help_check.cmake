# Every script answers --help (and -h) with what it does and ends, running
# nothing: the programs it would run to install, build, test or fuzz are
# stand-ins here that leave a mark.
#   cmake -D SOURCE=... -D SCRATCH=... -P help_check.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/bin")
set(mark "${SCRATCH}/ran")
foreach(program IN ITEMS cmake ctest ninja apt-get sudo dpkg-query clang clang++ cc c++)
    file(WRITE "${SCRATCH}/bin/${program}" "#!/bin/sh\necho \"${program} $*\" >>\"${mark}\"\nexit 1\n")
    file(CHMOD "${SCRATCH}/bin/${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()

file(GLOB scripts "${SOURCE}/scripts/*.sh")
list(APPEND scripts "${SOURCE}/.ci/run")
set(failures "")
foreach(script IN LISTS scripts)
    foreach(flag IN ITEMS --help -h)
        file(REMOVE "${mark}")
        execute_process(
            COMMAND "${CMAKE_COMMAND}" -E env "PATH=${SCRATCH}/bin:$ENV{PATH}" "${script}" ${flag}
            WORKING_DIRECTORY "${SCRATCH}"
            TIMEOUT 20
            RESULT_VARIABLE result
            OUTPUT_VARIABLE said
            ERROR_VARIABLE errors)
        if(EXISTS "${mark}")
            file(READ "${mark}" ran)
            string(APPEND failures "${script} ${flag} ran:\n${ran}")
        endif()
        if(NOT result EQUAL 0)
            string(APPEND failures "${script} ${flag} ended with ${result}:\n${errors}\n")
        endif()
        string(STRIP "${said}" said)
        if(said STREQUAL "")
            string(APPEND failures "${script} ${flag} said nothing\n")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
