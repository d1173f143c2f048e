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

# WT_TEST_OPTIMIZE (e.g. -O0) compiles the test programs' own sources at another level than the
# code they test. The sanitizer layers use it: their test sources are large GoogleTest files
# that compile almost twice as fast unoptimised, while what the tests exercise stays at the
# layer's level. A precompiled header is only used at the level it was made with, so the tests
# get a pair of their own.
set(WT_TEST_OPTIMIZE "" CACHE STRING "Optimisation flag for the test programs' own sources (empty: as the build type)")
if(WT_TEST_OPTIMIZE)
    foreach(flavour base gui)
        add_library(wt_pch_${flavour}_test OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch_dummy.cpp)
        get_target_property(headers wt_pch_${flavour} PRECOMPILE_HEADERS)
        get_target_property(links wt_pch_${flavour} LINK_LIBRARIES)
        target_link_libraries(wt_pch_${flavour}_test PUBLIC ${links})
        target_compile_options(wt_pch_${flavour}_test PRIVATE ${WT_WARNINGS} ${WT_TEST_OPTIMIZE})
        target_precompile_headers(wt_pch_${flavour}_test PRIVATE ${headers})
    endforeach()
endif()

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

# Include roots. No target sees the source tree as a whole: each target gets its own root
# build/include/<target>, holding a link to every header of the folders of its sources under
# the header's path in the tree ("core/WTEvent.h"), so include lines keep their "folder/Header.h"
# form. A library's root is PUBLIC, a program's or test's PRIVATE: a file can include the
# headers of its own folder and of the libraries its target links (directly or through PUBLIC
# links), nothing else. The fixtures of the test folders (*/tests/, tests/support/, bench/) are
# one root of their own, wt_test_headers, which only test and benchmark programs link.
set(WT_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include)

# _wt_stage_headers(<root> <folder>...): links to every *.h of each folder (not its sub-folders)
# into <root> under the folder's path below the source tree.
function(_wt_stage_headers root)
    foreach(d IN LISTS ARGN)
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
        file(GLOB hs CONFIGURE_DEPENDS ${d}/*.h ${d}/*.inl)
        foreach(h IN LISTS hs)
            get_filename_component(n ${h} NAME)
            file(MAKE_DIRECTORY ${root}/${rel})
            file(CREATE_LINK ${h} ${root}/${rel}/${n} SYMBOLIC)
        endforeach()
    endforeach()
endfunction()

# Whether <dir> holds test fixtures rather than a library's code.
function(_wt_is_test_folder out dir)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    if(rel MATCHES "(^|/)tests(/|$)" OR rel MATCHES "^bench(/|$)")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

# wt_include_root(<target> PUBLIC|PRIVATE [<folder>...]): the target's root from the folders of
# its sources (generated sources in the build tree and test folders left out) and the folders
# named (below the source tree; a test of a program that is no library names the program's).
function(wt_include_root target scope)
    get_target_property(srcs ${target} SOURCES)
    get_target_property(sdir ${target} SOURCE_DIR)
    set(dirs)
    foreach(f IN LISTS ARGN)
        list(APPEND dirs ${CMAKE_SOURCE_DIR}/${f})
    endforeach()
    foreach(s IN LISTS srcs)
        cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${sdir} NORMALIZE OUTPUT_VARIABLE abs)
        cmake_path(GET abs PARENT_PATH d)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${d} NORMALIZE generated)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${d} NORMALIZE ours)
        _wt_is_test_folder(fixture ${d})
        if(ours AND NOT generated AND NOT fixture)
            list(APPEND dirs ${d})
        endif()
    endforeach()
    set(root ${WT_INCLUDE_ROOT}/${target})
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root})
    if(dirs)
        list(REMOVE_DUPLICATES dirs)
        _wt_stage_headers(${root} ${dirs})
    endif()
    if(scope STREQUAL "PUBLIC")
        # scripts/check-layers checks every header a library's root holds.
        file(WRITE ${root}/.library "")
    endif()
    target_include_directories(${target} ${scope} ${root})
endfunction()

# The fixtures' root: the headers of every test folder, tests/support/ and bench/.
file(GLOB _wt_top LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
set(_wt_fixture_dirs)
foreach(top IN LISTS _wt_top)
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${top} OR top MATCHES "^(build.*|\\..*)$"
       OR ${CMAKE_SOURCE_DIR}/${top} STREQUAL ${CMAKE_BINARY_DIR})
        continue()
    endif()
    file(GLOB_RECURSE hs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${top}/*.h)
    foreach(h IN LISTS hs)
        get_filename_component(d ${h} DIRECTORY)
        _wt_is_test_folder(fixture ${d})
        if(fixture)
            list(APPEND _wt_fixture_dirs ${d})
        endif()
    endforeach()
endforeach()
list(REMOVE_DUPLICATES _wt_fixture_dirs)
file(REMOVE_RECURSE ${WT_INCLUDE_ROOT}/wt_test_headers)
file(MAKE_DIRECTORY ${WT_INCLUDE_ROOT}/wt_test_headers)
_wt_stage_headers(${WT_INCLUDE_ROOT}/wt_test_headers ${_wt_fixture_dirs})
add_library(wt_test_headers INTERFACE)
target_include_directories(wt_test_headers INTERFACE ${WT_INCLUDE_ROOT}/wt_test_headers)

# wt_setup_target(<target> [GUI] [NOPCH] [PRIVATE_ROOT] [TEST] [SEES <folder>...])
function(wt_setup_target target)
    cmake_parse_arguments(A "GUI;NOPCH;PRIVATE_ROOT;TEST" "" "SEES" ${ARGN})
    target_compile_options(${target} PRIVATE ${WT_WARNINGS})
    set(pch_suffix "")
    if(A_TEST AND WT_TEST_OPTIMIZE)
        target_compile_options(${target} PRIVATE ${WT_TEST_OPTIMIZE})
        set(pch_suffix _test)
    endif()
    if(A_PRIVATE_ROOT)
        wt_include_root(${target} PRIVATE ${A_SEES})
    else()
        wt_include_root(${target} PUBLIC)
    endif()
    if(A_GUI)
        target_link_libraries(${target} PUBLIC wx::gui)
        if(NOT A_NOPCH)
            target_precompile_headers(${target} REUSE_FROM wt_pch_gui${pch_suffix})
        endif()
    else()
        target_link_libraries(${target} PUBLIC wx::base)
        if(NOT A_NOPCH)
            target_precompile_headers(${target} REUSE_FROM wt_pch_base${pch_suffix})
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
    wt_setup_target(${name} ${flags} PRIVATE_ROOT)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WT_APP_DIR})
endfunction()

# WT_FAIL_ON_GTK_WARNINGS (on unless configured off): a Gtk-CRITICAL or Gtk-WARNING line from a
# GUI or end-to-end test program, or from a program it starts, fails the test (tests/isolate,
# tests/support/WTPluginProcess.h): such a line is a fault of ours until shown otherwise.
if(NOT DEFINED WT_FAIL_ON_GTK_WARNINGS)
    set(WT_FAIL_ON_GTK_WARNINGS ON)
endif()
set(WT_GTK_CHECK "")
if(WT_FAIL_ON_GTK_WARNINGS)
    set(WT_GTK_CHECK "WT_FAIL_ON_GTK_WARNINGS=1")
endif()

# wt_test(<name> LABEL unit|gui|e2e SOURCES ... [LIBS ...] [GUI] [MAIN base|none] [SEES <folder>...])
# Each test runs through tests/isolate, which gives it its own HOME, TMPDIR and IPC prefix.
# MAIN base (the default) links a main that initialises wxBase before GoogleTest; MAIN gui a
# main that creates a wxApp (run under Xvfb); MAIN none means the sources bring their own.
function(wt_test name)
    cmake_parse_arguments(A "GUI;NOPCH" "LABEL;MAIN;TIMEOUT" "SOURCES;LIBS;SEES" ${ARGN})
    if(NOT A_LABEL)
        set(A_LABEL unit)
    endif()
    if(NOT A_MAIN)
        set(A_MAIN base)
    endif()
    add_executable(${name} ${A_SOURCES})
    _wt_flags(flags)
    wt_setup_target(${name} ${flags} PRIVATE_ROOT TEST SEES ${A_SEES})
    target_link_libraries(${name} PRIVATE ${A_LIBS} wt_test_headers GTest::gtest GTest::gmock Threads::Threads)
    if(A_MAIN STREQUAL "base")
        target_link_libraries(${name} PRIVATE wt_test_main_base)
    elseif(A_MAIN STREQUAL "gui")
        target_link_libraries(${name} PRIVATE wt_test_main_gui)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    # The label's build target (wt_tests_<label>, made in WattoraApp.cmake) builds it.
    set_property(GLOBAL APPEND PROPERTY WT_TEST_PROGRAMS_${A_LABEL} ${name})
    add_test(NAME ${name}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/isolate $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    if(NOT A_TIMEOUT AND A_LABEL STREQUAL "e2e")
        # A program of a user's scenes with the real programs: minutes under the sanitizers on a
        # loaded machine. The limit only ends a hung one.
        set(A_TIMEOUT 1800)
    elseif(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    set(env "WT_APP_DIR=${WT_APP_DIR};WT_SOURCE_DIR=${CMAKE_SOURCE_DIR};WT_BUILD_DIR=${CMAKE_BINARY_DIR}")
    if(WT_GTK_CHECK AND NOT A_LABEL STREQUAL "unit")
        list(APPEND env ${WT_GTK_CHECK})
    endif()
    set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# wt_dark_theme_test(<test>): runs the GUI test program <test> (made by wt_test) once more as
# <test>_dark, under the dark variant of the default theme, for what is drawn by our own code.
function(wt_dark_theme_test name)
    add_test(NAME ${name}_dark
             COMMAND ${CMAKE_SOURCE_DIR}/tests/isolate $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set(env "GTK_THEME=Adwaita:dark;WT_APP_DIR=${WT_APP_DIR};WT_SOURCE_DIR=${CMAKE_SOURCE_DIR};WT_BUILD_DIR=${CMAKE_BINARY_DIR}")
    if(WT_GTK_CHECK)
        list(APPEND env ${WT_GTK_CHECK})
    endif()
    set_tests_properties(${name}_dark PROPERTIES LABELS gui TIMEOUT 300 ENVIRONMENT "${env}")
endfunction()

# wt_bench(<name> SOURCES ... [LIBS ...] [SEES <folder>...])
function(wt_bench name)
    if(NOT WT_BUILD_BENCH)
        return()
    endif()
    cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS;SEES" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    if(A_GUI)
        wt_setup_target(${name} GUI PRIVATE_ROOT SEES ${A_SEES})
    else()
        wt_setup_target(${name} PRIVATE_ROOT SEES ${A_SEES})
    endif()
    target_link_libraries(${name} PRIVATE ${A_LIBS} wt_test_headers benchmark::benchmark Threads::Threads)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# wt_test_dir(<prefix> <dir> LABEL <label> LIBS ... [GUI] [MAIN ...] [SEES ...]): one test program per
# <dir>/*_test.cpp, named <prefix>_<stem>. Support files in <dir> that do not end in _test.cpp
# are compiled into every program of the folder.
function(wt_test_dir prefix dir)
    cmake_parse_arguments(A "GUI;NOPCH" "LABEL;MAIN;TIMEOUT" "LIBS;SEES" ${ARGN})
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
        wt_test(${prefix}_${stem} SOURCES ${t} ${support} LIBS ${A_LIBS} SEES ${A_SEES} ${pass})
    endforeach()
endfunction()
