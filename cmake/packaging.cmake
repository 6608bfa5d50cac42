# `make install` and the Debian package: the program (the terminal commands in `wrenfield`, the
# desktop it starts under libexec), its desktop entry and its icon.
include(GNUInstallDirs)
install(TARGETS wrenfield RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS wrenfield-desktop RUNTIME DESTINATION ${WRENFIELD_DESKTOP_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/linux/wrenfield.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/linux/wrenfield.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/assets/tray-icon-idle.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME wrenfield.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wrenfield)
set(CPACK_PACKAGE_VENDOR "Wrenfield")
set(CPACK_PACKAGE_CONTACT "Wrenfield <hello@wrenfield.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop time tracker: the full app in a window, the running timer in the panel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
