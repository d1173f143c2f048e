# wt_app: what running the application needs, and nothing the tests alone need. It depends on
# every program that lands in the application directory (the controller, the simulator, the
# plug-in programs) and every target that makes its data (plug-in packages and pictures,
# catalogue, message catalogue, resource archives, help); the libraries come with them. Test
# programs, benchmarks and fuzzers stay out, so a first start does not wait for them; the
# all-target still builds everything.
#
# The targets are found by walking the build's folders rather than listed by hand, so a program
# or data target added later is part of wt_app without further work: a program by its output
# place below the application directory, a data target by being a custom target outside the
# test folders (a fuzzer, named "*_fuzzer", is a custom target too and stays out).
function(_wt_app_collect dir out)
    set(found)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    _wt_is_test_folder(fixture ${dir})
    foreach(t IN LISTS targets)
        get_target_property(type ${t} TYPE)
        if(type STREQUAL "EXECUTABLE")
            get_target_property(where ${t} RUNTIME_OUTPUT_DIRECTORY)
            if(where)
                cmake_path(IS_PREFIX WT_APP_DIR ${where} NORMALIZE in_app)
                if(in_app)
                    list(APPEND found ${t})
                endif()
            endif()
        elseif(type STREQUAL "UTILITY" AND NOT fixture AND NOT t MATCHES "_fuzzer$")
            list(APPEND found ${t})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(s IN LISTS subdirs)
        _wt_app_collect(${s} sub)
        list(APPEND found ${sub})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

_wt_app_collect(${CMAKE_SOURCE_DIR} _wt_app_targets)
add_custom_target(wt_app)
if(_wt_app_targets)
    add_dependencies(wt_app ${_wt_app_targets})
endif()

# wt_tests_unit, wt_tests_gui, wt_tests_e2e: what the tests of one label need, their programs and
# everything of wt_app (the programs they start, the data they read). scripts/test builds them
# one after another, so that a sanitizer layer builds only the labels it has the time to run and
# the normal layer's build times foretell each label's share.
foreach(label unit gui e2e)
    get_property(_wt_label_programs GLOBAL PROPERTY WT_TEST_PROGRAMS_${label})
    add_custom_target(wt_tests_${label})
    add_dependencies(wt_tests_${label} wt_app ${_wt_label_programs})
endforeach()
