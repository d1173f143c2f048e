# Imported targets for the Debian packages the project builds against.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

find_program(WX_CONFIG wx-config REQUIRED)

# wx-config gives flags per component set; turn them into imported targets with the
# toolkit's include directories marked SYSTEM so -Werror applies to our code only.
function(wt_wx_target name components gui)
    execute_process(COMMAND ${WX_CONFIG} --cxxflags ${components}
                    OUTPUT_VARIABLE cxx OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${WX_CONFIG} --libs ${components}
                    OUTPUT_VARIABLE libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(cxx UNIX_COMMAND "${cxx}")
    separate_arguments(libs UNIX_COMMAND "${libs}")
    set(incs "")
    set(defs "")
    set(opts "")
    foreach(f IN LISTS cxx)
        if(f MATCHES "^-I(.*)")
            list(APPEND incs ${CMAKE_MATCH_1})
        elseif(f MATCHES "^-D(.*)")
            list(APPEND defs ${CMAKE_MATCH_1})
        else()
            list(APPEND opts ${f})
        endif()
    endforeach()
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${incs}"
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${incs}"
        INTERFACE_COMPILE_DEFINITIONS "${defs}"
        INTERFACE_COMPILE_OPTIONS "${opts}"
        INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

# wx::base: wxBase and its networking, no GUI (model, I/O and their tests).
wt_wx_target(wx_base "base,net" OFF)
add_library(wx::base ALIAS wx_base)
# wx::gui: everything the windows use (core, adv, html, stc, aui, xrc, xml, net).
wt_wx_target(wx_gui "std,stc,html,aui,net,xml" ON)
add_library(wx::gui ALIAS wx_gui)

pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET GLOBAL tinyxml)
pkg_check_modules(WXSQLITE3 REQUIRED IMPORTED_TARGET GLOBAL wxsqlite3-3.2)
pkg_check_modules(SERIALPORT REQUIRED IMPORTED_TARGET GLOBAL libserialport)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET GLOBAL fftw3f)
find_library(HPDF_LIBRARY hpdf REQUIRED)
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
add_library(hpdf INTERFACE IMPORTED GLOBAL)
set_target_properties(hpdf PROPERTIES INTERFACE_LINK_LIBRARIES ${HPDF_LIBRARY}
                                      INTERFACE_INCLUDE_DIRECTORIES ${HPDF_INCLUDE_DIR})
# TinyXML's Debian build uses the STL interface.
set_property(TARGET PkgConfig::TINYXML APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)

find_program(SQLITE3_TOOL sqlite3 REQUIRED)
find_program(MSGFMT msgfmt REQUIRED)
find_program(ZIP_TOOL zip REQUIRED)

if(WT_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
