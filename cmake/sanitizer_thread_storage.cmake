# This sanitizer runtime records where a thread's block of a library's thread
# variables lies when glibc allocates it after start-up, for a library loaded
# by name or one such a library brings in. Such a block comes from the heap;
# one that starts 16 bytes into a page the runtime takes for the layout of an
# old glibc and reads its bounds from the bytes before it, and the leak check
# at exit then scans memory that is not there and dies ("Tracer caught signal
# 11"). Every program of a sanitizer build takes over the runtime's access to
# thread variables and tells it such a block's place first, with no bounds, as
# it records every other block (sanitizer_thread_storage.cpp); the leak check
# scans the block as the heap block it is. This holds for every library, so
# no program needs to start with one for its thread variables' sake.

# The stand-in needs clang's runtime, which is linked into each program (GCC's
# lies in a library of its own and keeps the runtime's note to itself).
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
endif()

add_library(sanitizer_thread_storage OBJECT "${CMAKE_CURRENT_LIST_DIR}/sanitizer_thread_storage.cpp")
# It stands in the sanitizer runtime's place: it is not watched itself.
target_compile_options(sanitizer_thread_storage PRIVATE -fno-sanitize=all)
target_link_libraries(sanitizer_thread_storage PUBLIC ${CMAKE_DL_LIBS})

function(keplan_place_thread_storage directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE sanitizer_thread_storage)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        keplan_place_thread_storage("${subdirectory}")
    endforeach()
endfunction()

keplan_place_thread_storage("${PROJECT_SOURCE_DIR}")
