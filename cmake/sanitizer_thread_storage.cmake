# This sanitizer runtime records where a thread's block of a library's thread
# variables lies when glibc allocates it after start-up, for a library loaded
# by name or one such a library brings in. Such a block comes from malloc; one
# that starts 16 bytes into a page the runtime takes for the layout of an old
# glibc and reads its bounds from the bytes before it, and the leak check at
# exit then scans memory that is not there and dies ("Tracer caught signal
# 11"). Xerces, which the control brings in, brings a network layer whose
# thread variables would be such blocks: every program of a sanitizer build
# starts with Xerces, so they are laid out with each thread instead. (With the
# fuzzer's coverage, as CI builds, our own libraries' thread variables are
# laid out so too.)
find_package(XercesC REQUIRED)

function(keplan_start_with_xerces directory)
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed XercesC::XercesC
                                                    -Wl,--pop-state)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        keplan_start_with_xerces("${subdirectory}")
    endforeach()
endfunction()

keplan_start_with_xerces("${PROJECT_SOURCE_DIR}")
