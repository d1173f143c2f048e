# Pictures compiled into a program: the bytes of a checked-in PNG file as the initialiser of a
# C++ array. The configuration reruns when the file changes.
#
#   wt_png_bytes(<out-var> <png>)   <out-var> := "0x89,0x50,..." (every byte, comma after each)
function(wt_png_bytes out png)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
    file(READ ${png} _hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    set(${out} "${_bytes}" PARENT_SCOPE)
endfunction()
