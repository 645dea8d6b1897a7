# make uninstall (or the uninstall target): removes every file that cmake --install placed, as
# listed in install_manifest.txt of this build folder, and the folders make install created
# and left empty (install_folders.txt).
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
            -DFOLDERS=${PROJECT_BINARY_DIR}/install_folders.txt
            -P ${CMAKE_CURRENT_LIST_DIR}/UninstallFiles.cmake
    COMMENT "Removing the installed files"
    VERBATIM)
