# Helpers that give every target of ours the same warnings, precompiled toolkit headers and
# output places. Use them instead of add_library/add_executable in subsystem folders.

set(WT_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
if(WT_WERROR)
    list(APPEND WT_WARNINGS -Werror)
endif()

# One precompiled header per toolkit flavour, built once and reused by every target of that
# flavour (compiling the toolkit headers costs seconds per file otherwise).
add_library(wt_pch_base OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(wt_pch_base PUBLIC wx::base)
target_compile_options(wt_pch_base PRIVATE ${WT_WARNINGS})
target_precompile_headers(wt_pch_base PRIVATE <wx/wxprec.h> <wx/string.h> <wx/event.h> <wx/thread.h>
                                              <vector> <string> <memory>)
add_library(wt_pch_gui OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
target_link_libraries(wt_pch_gui PUBLIC wx::gui)
target_compile_options(wt_pch_gui PRIVATE ${WT_WARNINGS})
target_precompile_headers(wt_pch_gui PRIVATE <wx/wxprec.h> <wx/wx.h> <vector> <string> <memory>)

# The GUI/NOPCH switches of the calling helper, to pass on to wt_setup_target.
macro(_wt_flags out)
    set(${out})
    if(A_GUI)
        list(APPEND ${out} GUI)
    endif()
    if(A_NOPCH)
        list(APPEND ${out} NOPCH)
    endif()
endmacro()

# wt_setup_target(<target> [GUI] [NOPCH])
function(wt_setup_target target)
    cmake_parse_arguments(A "GUI;NOPCH" "" "" ${ARGN})
    target_compile_options(${target} PRIVATE ${WT_WARNINGS})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    if(A_GUI)
        target_link_libraries(${target} PUBLIC wx::gui)
        if(NOT A_NOPCH)
            target_precompile_headers(${target} REUSE_FROM wt_pch_gui)
        endif()
    else()
        target_link_libraries(${target} PUBLIC wx::base)
        if(NOT A_NOPCH)
            target_precompile_headers(${target} REUSE_FROM wt_pch_base)
        endif()
    endif()
endfunction()

# wt_library(<name> [GUI] SOURCES ... [LIBS ...])
function(wt_library name)
    cmake_parse_arguments(A "GUI;NOPCH" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    _wt_flags(flags)
    wt_setup_target(${name} ${flags})
    if(A_LIBS)
        target_link_libraries(${name} PUBLIC ${A_LIBS})
    endif()
endfunction()

# wt_program(<name> [GUI] SOURCES ... [LIBS ...]): a deliverable in the application directory.
function(wt_program name)
    cmake_parse_arguments(A "GUI;NOPCH" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    _wt_flags(flags)
    wt_setup_target(${name} ${flags})
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WT_APP_DIR})
endfunction()

# wt_test(<name> LABEL unit|gui|e2e SOURCES ... [LIBS ...] [GUI] [MAIN base|none])
# Each test runs through tests/isolate, which gives it its own HOME, TMPDIR and IPC prefix.
# MAIN base (the default) links a main that initialises wxBase before GoogleTest; MAIN gui a
# main that creates a wxApp (run under Xvfb); MAIN none means the sources bring their own.
function(wt_test name)
    cmake_parse_arguments(A "GUI;NOPCH" "LABEL;MAIN;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT A_LABEL)
        set(A_LABEL unit)
    endif()
    if(NOT A_MAIN)
        set(A_MAIN base)
    endif()
    add_executable(${name} ${A_SOURCES})
    _wt_flags(flags)
    wt_setup_target(${name} ${flags})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock Threads::Threads)
    if(A_MAIN STREQUAL "base")
        target_link_libraries(${name} PRIVATE wt_test_main_base)
    elseif(A_MAIN STREQUAL "gui")
        target_link_libraries(${name} PRIVATE wt_test_main_gui)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/isolate $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT}
        ENVIRONMENT "WT_APP_DIR=${WT_APP_DIR};WT_SOURCE_DIR=${CMAKE_SOURCE_DIR};WT_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# wt_dark_theme_test(<test>): runs the GUI test program <test> (made by wt_test) once more as
# <test>_dark, under the dark variant of the default theme, for what is drawn by our own code.
function(wt_dark_theme_test name)
    add_test(NAME ${name}_dark
             COMMAND ${CMAKE_SOURCE_DIR}/tests/isolate $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${name}_dark PROPERTIES LABELS gui TIMEOUT 300
        ENVIRONMENT "GTK_THEME=Adwaita:dark;WT_APP_DIR=${WT_APP_DIR};WT_SOURCE_DIR=${CMAKE_SOURCE_DIR};WT_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# wt_bench(<name> SOURCES ... [LIBS ...])
function(wt_bench name)
    if(NOT WT_BUILD_BENCH)
        return()
    endif()
    cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    if(A_GUI)
        wt_setup_target(${name} GUI)
    else()
        wt_setup_target(${name})
    endif()
    target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# wt_test_dir(<prefix> <dir> LABEL <label> LIBS ... [GUI] [MAIN ...]): one test program per
# <dir>/*_test.cpp, named <prefix>_<stem>. Support files in <dir> that do not end in _test.cpp
# are compiled into every program of the folder.
function(wt_test_dir prefix dir)
    cmake_parse_arguments(A "GUI;NOPCH" "LABEL;MAIN;TIMEOUT" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
    file(GLOB support CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(REMOVE_ITEM support ${tests} "")
    set(pass)
    foreach(k GUI NOPCH)
        if(A_${k})
            list(APPEND pass ${k})
        endif()
    endforeach()
    foreach(k LABEL MAIN TIMEOUT)
        if(A_${k})
            list(APPEND pass ${k} ${A_${k}})
        endif()
    endforeach()
    foreach(t IN LISTS tests)
        get_filename_component(stem ${t} NAME_WE)
        string(REGEX REPLACE "_test$" "" stem ${stem})
        wt_test(${prefix}_${stem} SOURCES ${t} ${support} LIBS ${A_LIBS} ${pass})
    endforeach()
endfunction()
