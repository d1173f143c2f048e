# cmake -DSQLITE3=<tool> -DSOURCE_DIR=<data/catalogue> -DOUTPUT=<dist/kmxcommands.db> -P BuildCatalogue.cmake
# Builds the catalogue into a temporary file beside the target, runs the consistency checks
# and only then renames it over the target, so a failed build never leaves a half database.
set(tmp "${OUTPUT}.tmp")
file(REMOVE "${tmp}")
execute_process(
    # The shell splits a dot command's arguments at blanks: quote the paths.
    COMMAND ${SQLITE3} -bail "${tmp}"
            ".read '${SOURCE_DIR}/schema.sql'" ".read '${SOURCE_DIR}/commands.sql'"
            ".read '${SOURCE_DIR}/build.sql'" ".read '${SOURCE_DIR}/check.sql'"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    file(REMOVE "${tmp}")
    message(FATAL_ERROR "Building the command catalogue failed:\n${err}")
endif()
if(NOT out STREQUAL "")
    file(REMOVE "${tmp}")
    message(FATAL_ERROR "The command catalogue is inconsistent:\n${out}")
endif()
file(RENAME "${tmp}" "${OUTPUT}")
