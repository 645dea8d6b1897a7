# mirovant_gzip(SOURCE OUTPUT): compresses SOURCE into OUTPUT when CMake configures the build,
# the way Debian ships manual pages and changelogs (gzip -9n: no name, no time stamp, so the
# result is the same on every machine). Editing SOURCE configures the build again.
function(mirovant_gzip source output)
    find_program(MIROVANT_GZIP gzip REQUIRED)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process(COMMAND ${MIROVANT_GZIP} -9n -c ${source}
                    OUTPUT_FILE ${output}
                    COMMAND_ERROR_IS_FATAL ANY)
endfunction()
