# The Debian package: make package, or cpack in a configured build folder, writes
# mirovant_<version>_<arch>.deb. Its dependencies are found from the binaries (dpkg-shlibdeps),
# so building it needs dpkg-dev.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirovant)
set(CPACK_PACKAGE_VENDOR "Zespół Mirovant")
set(CPACK_PACKAGE_CONTACT "Zespół Mirovant <team@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "hide a text in a BMP picture and read it back")
set(CPACK_PACKAGE_DESCRIPTION [=[
Mirovant hides a text in the lowest bits of a 24-bit BMP picture and reads
it back. The picture looks the same as before; the text comes back byte for
byte. The text is hidden, not encrypted.

This package holds the desktop program mirovant, with its window in Polish,
and the command-line tool mirovant-cli for scripts and folders of pictures.]=])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Folders as Debian makes them, whatever the umask of the one who builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its platform plugins (X11, Wayland) at run time: without them no window opens.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own texts (file dialogs, context menus) in Polish.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
