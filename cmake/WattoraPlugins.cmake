# Plug-in programs and their packages. The controller scans its plug-in directory
# (build/app/plugins) for "plugin_*rsc" zip archives holding "meta.xml" and "pixmap.png" and
# starts the program of the same name without the extension, lying beside the package.
set(WT_PLUGIN_DIR ${WT_APP_DIR}/plugins)
file(MAKE_DIRECTORY ${WT_PLUGIN_DIR})
# Every tool picture of every plug-in: a plug-in program built by its name alone finds its tools
# (the framework's among them) beside it.
add_custom_target(wt_plugin_icons ALL)

# wt_plugin_program(<name> SOURCES ... [LIBS ...]): a GUI plug-in program in the plug-in
# directory.
function(wt_plugin_program name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    wt_program(${name} GUI SOURCES ${A_SOURCES} LIBS ${A_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${WT_PLUGIN_DIR})
    # The plug-ins load the German catalogue of the application directory.
    add_dependencies(${name} wattora_locale wt_plugin_icons)
endfunction()

# wt_plugin_package(<program> <folder>): zips <folder>/meta.xml and <folder>/pixmap.png into
# the package "<program>.rsc" beside the program, whenever either changes.
function(wt_plugin_package program folder)
    set(out ${WT_PLUGIN_DIR}/${program}.rsc)
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${WT_PLUGIN_DIR}
        COMMAND ${CMAKE_COMMAND} -E remove -f ${out}
        COMMAND ${CMAKE_COMMAND} -E tar cf ${out} --format=zip meta.xml pixmap.png
        WORKING_DIRECTORY ${folder}
        DEPENDS ${folder}/meta.xml ${folder}/pixmap.png
        COMMENT "Packing the plug-in package ${program}.rsc"
        VERBATIM)
    add_custom_target(${program}_package ALL DEPENDS ${out})
    add_dependencies(${program} ${program}_package)
endfunction()

# wt_plugin_icons(<png files>...): tool pictures into "resources/icons/toolbar" below the
# plug-in directory, where the plug-in windows look for them.
function(wt_plugin_icons)
    set(dest ${WT_PLUGIN_DIR}/resources/icons/toolbar)
    set(outs)
    foreach(png IN LISTS ARGN)
        get_filename_component(n ${png} NAME)
        add_custom_command(OUTPUT ${dest}/${n}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${dest}
            COMMAND ${CMAKE_COMMAND} -E copy_if_different ${png} ${dest}/${n}
            DEPENDS ${png}
            VERBATIM)
        list(APPEND outs ${dest}/${n})
    endforeach()
    string(MD5 tag "${ARGN}")
    add_custom_target(wt_plugin_icons_${tag} ALL DEPENDS ${outs})
    add_dependencies(wt_plugin_icons wt_plugin_icons_${tag})
endfunction()
