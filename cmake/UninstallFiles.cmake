# Removes the files listed in MANIFEST (one path a line, as cmake --install writes them), then
# the folders listed in FOLDERS (those the install created, as scripts/install.sh records
# them) that are left empty, deepest first. Files already gone are reported and skipped; a
# folder that holds anything else stays.
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "${MANIFEST} is missing: nothing was installed from this build folder")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
    set(path "$ENV{DESTDIR}${file}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
        message(STATUS "Removing ${path}")
        file(REMOVE "${path}")
        if(IS_SYMLINK "${path}" OR EXISTS "${path}")
            message(FATAL_ERROR "could not remove ${path}")
        endif()
    else()
        message(STATUS "Already gone: ${path}")
    endif()
endforeach()

if(FOLDERS AND EXISTS "${FOLDERS}")
    file(STRINGS "${FOLDERS}" folders)
    # Sorted in reverse, a folder comes before the folder that holds it.
    list(SORT folders ORDER DESCENDING)
    foreach(folder IN LISTS folders)
        set(path "$ENV{DESTDIR}${folder}")
        if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
            # rmdir removes a folder only when it is empty, at the moment it is removed.
            execute_process(COMMAND rmdir -- "${path}" RESULT_VARIABLE kept ERROR_QUIET)
            if(NOT kept)
                message(STATUS "Removed the empty folder ${path}")
            endif()
        endif()
    endforeach()
    file(REMOVE "${FOLDERS}")
endif()
