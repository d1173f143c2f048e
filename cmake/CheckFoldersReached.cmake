# Fails when a folder of the source tree holds a CMakeLists.txt that the build never reached: a
# folder dropped from a hand-kept list takes its program, its package and its tests out of every
# build and every test run without a single error.
#
#   cmake -DSOURCE_DIR=<tree> -DREACHED=<file> -P CheckFoldersReached.cmake
#
# REACHED lists, one per line and relative to the tree, the folders the configuration added
# (written by wt_write_reached_folders). The folders of the tree are those of the build files git
# knows (tracked, or new and not ignored); without git, every build file below the tree outside
# the build trees ("build*" at the top, and any folder holding a CMakeCache.txt).

if(NOT SOURCE_DIR OR NOT REACHED)
    message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -DREACHED=<file> -P CheckFoldersReached.cmake")
endif()
if(NOT EXISTS "${REACHED}")
    message(FATAL_ERROR "${REACHED} is missing: configure the build tree again")
endif()
file(STRINGS "${REACHED}" reached)

set(files)
find_program(GIT_COMMAND git)
if(GIT_COMMAND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(
        COMMAND "${GIT_COMMAND}" -C "${SOURCE_DIR}" ls-files --cached --others --exclude-standard
                -- "CMakeLists.txt" "*/CMakeLists.txt"
        OUTPUT_VARIABLE listed
        RESULT_VARIABLE status
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
    endif()
    string(REPLACE "\n" ";" files "${listed}")
else()
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/CMakeLists.txt")
    foreach(f IN LISTS found)
        if(NOT f MATCHES "^build")
            list(APPEND files "${f}")
        endif()
    endforeach()
endif()

set(missing)
foreach(f IN LISTS files)
    get_filename_component(dir "${f}" DIRECTORY)
    # The top folder is the build's own; a file deleted in the working tree is no folder.
    if(dir STREQUAL "" OR NOT EXISTS "${SOURCE_DIR}/${f}")
        continue()
    endif()
    # A build tree inside the source tree (a configured copy) is none of the tree's folders.
    set(up "${dir}")
    set(inside_build FALSE)
    while(NOT up STREQUAL "")
        if(EXISTS "${SOURCE_DIR}/${up}/CMakeCache.txt")
            set(inside_build TRUE)
        endif()
        get_filename_component(up "${up}" DIRECTORY)
    endwhile()
    if(inside_build)
        continue()
    endif()
    list(FIND reached "${dir}" at)
    if(at EQUAL -1)
        list(APPEND missing "${dir}")
    endif()
endforeach()

if(missing)
    list(SORT missing)
    list(JOIN missing "\n  " text)
    message(FATAL_ERROR "These folders hold a CMakeLists.txt that the build does not reach (add them to "
                        "the folder list of the CMakeLists.txt above them):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "every folder with a CMakeLists.txt is reached (${count} build files)")
