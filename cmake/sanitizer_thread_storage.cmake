# This sanitizer runtime records where a thread's block of a library's thread
# variables lies when glibc allocates it after start-up (for a library loaded
# by name, or one such a library brings in). Such a block comes from malloc;
# one that starts 16 bytes into a page the runtime takes for the layout of an
# old glibc and reads its bounds from the bytes before it, and the leak check
# at exit then scans memory that is not there and dies ("Tracer caught signal
# 11"). So no such block may start there:
# - every shared library of ours gets one thread variable aligned to 64, which
#   aligns its whole block;
# - every program starts with Xerces and the network layer under it (which
#   keeps thread variables of its own), whose blocks are then laid out with
#   the thread and never allocated.
find_package(XercesC REQUIRED)

function(keplan_place_thread_storage directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
            target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/aligned_thread_storage.cpp")
        elseif(type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed XercesC::XercesC
                                                    -Wl,--pop-state)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        keplan_place_thread_storage("${subdirectory}")
    endforeach()
endfunction()

keplan_place_thread_storage("${PROJECT_SOURCE_DIR}")
