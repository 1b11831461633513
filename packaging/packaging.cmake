# Install rules, the Debian package (cpack -G DEB) and the tests that check them. Included by the
# top CMakeLists.txt after the targets exist.
include(GNUInstallDirs)

# The application's reverse-DNS name: the desktop entry, the icon and the metainfo are named after
# it, and the window tells it to Wayland compositors.
set(MESH_CONSOLE_APP_ID example.dravik.MeshConsole)
target_compile_definitions(mesh-console PRIVATE MESH_CONSOLE_APP_ID="${MESH_CONSOLE_APP_ID}")

set(MESH_CONSOLE_METAINFO ${CMAKE_CURRENT_BINARY_DIR}/packaging/${MESH_CONSOLE_APP_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/${MESH_CONSOLE_APP_ID}.metainfo.xml.in
               ${MESH_CONSOLE_METAINFO} @ONLY)

install(TARGETS mesh-console mesh-module-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${MESH_CONSOLE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/mesh-console.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${MESH_CONSOLE_APP_ID}.svg)
install(FILES ${MESH_CONSOLE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The README's links point into docs/.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES docs/protocol.md docs/mesh-cli.md docs/design.md docs/window.png docs/window-192dpi.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mesh-console)
set(CPACK_PACKAGE_VENDOR Dravik)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Serial test console for a Bluetooth Low Energy mesh gateway module")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Serial test console for a Bluetooth Low Energy mesh gateway module\n\
A serial terminal with hex and text sending, timed sending and time-stamped\n\
receive lines; buttons that send the module's command frames (provisioning,\n\
keys, switching and dimming nodes and groups, subscriptions); decoding of the\n\
answers; and mesh-module-sim, a simulated module on a pseudo-terminal.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "mesh-console developers <mesh-console@dravik.example>")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.dravik.example/")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, not linked: Qt's Chinese texts and the font every text is measured to fit.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n, fonts-wqy-microhei")
set(CPACK_STRIP_FILES ON)
include(CPack)

# Checked once, in the normal build: the sanitizer tree's programs are not for shipping.
if(BUILD_TESTING AND NOT MESH_CONSOLE_SANITIZE)
    add_test(NAME desktop_entry_valid
             COMMAND desktop-file-validate ${CMAKE_CURRENT_LIST_DIR}/${MESH_CONSOLE_APP_ID}.desktop)
    add_test(NAME metainfo_valid COMMAND appstreamcli validate --no-net ${MESH_CONSOLE_METAINFO})
    # Builds the package from the build tree, unpacks it and runs the unpacked console.
    add_test(NAME deb_package
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_deb.sh ${CMAKE_BINARY_DIR}/CPackConfig.cmake
                     ${CMAKE_BINARY_DIR}/deb-check ${MESH_CONSOLE_APP_ID} ${PROJECT_VERSION})
    set_tests_properties(deb_package PROPERTIES TIMEOUT 300)
endif()
