# The standard headers most of the libraries' files include, compiled once per
# library: with the sanitizers and the fuzzer's coverage, reading them again
# was about a third of each library file's compile. Only with clang (GCC's
# precompiled headers are five times the size and cost about what they save,
# as for the test programs), and only for a library of a few files, where
# the header's own compile pays. The fuzz targets share one (fuzz/). With
# KEPLAN_LIBRARY_PCH=OFF (the default with a compiler launcher such as
# ccache) neither has one.
#
# keplan_library_pch(<directory>) gives one to each library of the folder and
# those below it, once they are all defined.
set(KEPLAN_LIBRARY_PCH_HEADERS
    <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
    <functional> <limits> <list> <map> <memory> <mutex> <optional> <ostream> <string>
    <string_view> <unordered_map> <utility> <vector>)

function(keplan_library_pch directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
            continue()
        endif()
        get_target_property(headers ${target} PRECOMPILE_HEADERS)
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.cpp$")
        list(LENGTH sources count)
        if(NOT headers AND count GREATER_EQUAL 4)
            target_precompile_headers(${target} PRIVATE ${KEPLAN_LIBRARY_PCH_HEADERS})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        keplan_library_pch("${subdirectory}")
    endforeach()
endfunction()

