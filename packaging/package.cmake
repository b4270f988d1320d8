# Installing the desktop program and packaging it as a Debian package (`make package`).
include(GNUInstallDirs)

set(VELDRA_MAINTAINER "Veldra developers <developers@veldra.example.org>")
set(generated "${PROJECT_BINARY_DIR}/packaging")
execute_process(COMMAND date -u -R -d "${VELDRA_RELEASE_DATE}"
                OUTPUT_VARIABLE VELDRA_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/data/org.veldra.Veldra.metainfo.xml.in
               ${generated}/org.veldra.Veldra.metainfo.xml @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/data/veldra.1 ${generated}/veldra.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${generated}/changelog @ONLY)

# Debian wants manual pages and changelogs compressed, without a time stamp inside.
foreach(name veldra.1 changelog)
  add_custom_command(OUTPUT ${generated}/${name}.gz
                     COMMAND gzip -9 -n -c ${generated}/${name} > ${generated}/${name}.gz
                     DEPENDS ${generated}/${name} VERBATIM)
endforeach()
add_custom_target(veldra_docs ALL DEPENDS ${generated}/veldra.1.gz ${generated}/changelog.gz)

install(TARGETS veldra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Private to the program, which finds it through its run path.
install(TARGETS veldra-view LIBRARY DESTINATION lib/veldra)
install(FILES ${PROJECT_SOURCE_DIR}/data/org.veldra.Veldra.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${generated}/org.veldra.Veldra.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/data/org.veldra.Veldra.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/${size}x${size}/org.veldra.Veldra.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${generated}/veldra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${generated}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VELDRA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "lightweight CSV editor")
set(CPACK_PACKAGE_DESCRIPTION
    "Veldra opens tables of comma-separated values of any size, up to millions
of rows, in a virtually scrolled grid. It edits cells and column names, adds,
deletes and moves rows and columns, undoes and redoes, searches and replaces,
sorts, filters and exports the rows that pass, shows column statistics, copies
and pastes ranges through the system clipboard, and saves the table back
without damaging it.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veldra.example.org")
# Depends comes from the libraries the binary links (dpkg-shlibdeps), not from a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The web view runs its page in separate processes that need these at run time.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bubblewrap, xdg-dbus-proxy")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
