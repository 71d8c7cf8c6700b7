# On a machine with none of the packages installed (the package query
# answers "not installed" for each), scripts/run.sh asks for and installs
# the viewer's list only, scripts/test.sh the viewer's and the tests' lists
# together. The package tools are stand-ins that write down what they are
# asked; the install fails, so that nothing is configured or built.
#   cmake -D SOURCE=... -D SCRATCH=... -P package_lists_check.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}/bin")
set(asked "${SCRATCH}/asked")
set(installed "${SCRATCH}/installed")
set(ran "${SCRATCH}/ran")
set(stubs
    "dpkg-query" "echo \"$*\" >>\"${asked}\"\nexit 1"
    "apt-get" "if [ \"$1\" = install ]\nthen\n    echo \"$*\" >>\"${installed}\"\n    exit 100\nfi"
    "sudo" "exec \"$@\"")
foreach(program IN ITEMS cmake ctest ninja)
    list(APPEND stubs "${program}" "echo \"${program} $*\" >>\"${ran}\"\nexit 1")
endforeach()
while(stubs)
    list(POP_FRONT stubs program body)
    file(WRITE "${SCRATCH}/bin/${program}" "#!/bin/sh\n${body}\n")
    file(CHMOD "${SCRATCH}/bin/${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endwhile()

# The packages of a list file, in order, without its comments.
function(read_list file out)
    file(STRINGS "${SOURCE}/scripts/${file}" lines REGEX "^[^#]")
    list(TRANSFORM lines STRIP)
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()
read_list(packages.txt viewer)
read_list(packages-test.txt tests)

set(failures "")
foreach(road IN ITEMS run test)
    if(road STREQUAL "run")
        set(command "${SOURCE}/scripts/run.sh" "${SOURCE}/README.md")
        set(expected ${viewer})
    else()
        set(command "${SOURCE}/scripts/test.sh" "${SCRATCH}/build")
        set(expected ${viewer} ${tests})
    endif()
    file(REMOVE "${asked}" "${installed}" "${ran}")
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E env "PATH=${SCRATCH}/bin:$ENV{PATH}" ${command}
        WORKING_DIRECTORY "${SCRATCH}"
        TIMEOUT 60
        RESULT_VARIABLE result
        OUTPUT_QUIET
        ERROR_VARIABLE errors)
    if(result EQUAL 0)
        string(APPEND failures "${road}.sh went on after a failed install\n")
    endif()
    if(EXISTS "${ran}")
        file(READ "${ran}" what)
        string(APPEND failures "${road}.sh ran after a failed install:\n${what}")
    endif()
    # What was asked about: the last word of each query.
    set(queried "")
    if(EXISTS "${asked}")
        file(STRINGS "${asked}" queries)
        foreach(query IN LISTS queries)
            string(REGEX REPLACE ".* " "" package "${query}")
            list(APPEND queried "${package}")
        endforeach()
    endif()
    # What was to be installed: the words of the install that are no options.
    set(chosen "")
    if(EXISTS "${installed}")
        file(STRINGS "${installed}" installs)
        foreach(install IN LISTS installs)
            separate_arguments(words UNIX_COMMAND "${install}")
            list(FILTER words EXCLUDE REGEX "^-|^install$")
            list(APPEND chosen ${words})
        endforeach()
    endif()
    foreach(found IN ITEMS queried chosen)
        if(NOT "${${found}}" STREQUAL "${expected}")
            string(APPEND failures "${road}.sh ${found}:\n  ${${found}}\nnot:\n  ${expected}\n${errors}\n")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
