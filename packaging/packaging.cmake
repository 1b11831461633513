# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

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

# mesh-plot only where the plots are built (cmake/qwt.cmake).
set(MESH_CONSOLE_PROGRAMS mesh-console mesh-cli mesh-module-sim)
if(MESH_CONSOLE_PLOTS)
    list(APPEND MESH_CONSOLE_PROGRAMS mesh-plot)
endif()
install(TARGETS ${MESH_CONSOLE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/${MESH_CONSOLE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/mesh-console.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${MESH_CONSOLE_APP_ID}.svg)
install(FILES ${MESH_CONSOLE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The README's links point into docs/.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB MESH_CONSOLE_DOC_FILES ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${MESH_CONSOLE_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The example scripts, which the README's CI job runs from there.
file(GLOB MESH_CONSOLE_EXAMPLES ${PROJECT_SOURCE_DIR}/examples/*.mesh ${PROJECT_SOURCE_DIR}/examples/*.py
     ${PROJECT_SOURCE_DIR}/examples/*.yaml)
install(FILES ${MESH_CONSOLE_EXAMPLES} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Python package meshconsole (Gateway, the pytest plugin, the labgrid driver) with its
# dist-info, whose entry point lets pytest load the plugin by itself. Where it goes depends on the
# prefix given at install time (cmake --install --prefix), so it is asked then: Debian's
# dist-packages under /usr, else the purelib path sysconfig gives for the prefix
# (python/install_dir.py). Sources only: Python compiles them where it may write.
set(MESH_CONSOLE_DIST_INFO ${CMAKE_BINARY_DIR}/python/meshconsole-${PROJECT_VERSION}.dist-info)
configure_file(${PROJECT_SOURCE_DIR}/python/dist-info/METADATA.in ${MESH_CONSOLE_DIST_INFO}/METADATA
               @ONLY)
foreach(file entry_points.txt top_level.txt)
    configure_file(${PROJECT_SOURCE_DIR}/python/dist-info/${file} ${MESH_CONSOLE_DIST_INFO}/${file}
                   COPYONLY)
endforeach()
install(CODE "
    set(mesh_console_python_dir /usr/lib/python3/dist-packages)
    if(NOT CMAKE_INSTALL_PREFIX STREQUAL /usr)
        execute_process(COMMAND \"${MESH_CONSOLE_PYTHON}\" \"${PROJECT_SOURCE_DIR}/python/install_dir.py\"
                                \"\${CMAKE_INSTALL_PREFIX}\"
                        OUTPUT_VARIABLE mesh_console_python_dir OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE mesh_console_python_failed)
        if(mesh_console_python_failed)
            message(FATAL_ERROR \"${MESH_CONSOLE_PYTHON} cannot say where Python packages go under \${CMAKE_INSTALL_PREFIX}\")
        endif()
    endif()
    file(INSTALL \"${PROJECT_SOURCE_DIR}/python/meshconsole\" DESTINATION \"\${mesh_console_python_dir}\"
         FILES_MATCHING PATTERN \"*.py\" PATTERN __pycache__ EXCLUDE)
    file(INSTALL \"${MESH_CONSOLE_DIST_INFO}\" DESTINATION \"\${mesh_console_python_dir}\")
")

# mesh-cli's words come from mesh-cli itself (mesh-cli --list-words), so the script never lists a
# command the program does not know.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/completion/mesh-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The Wireshark dissector for --capture files, generated at build time (wireshark/).
install(FILES ${MESHUART_LUA} DESTINATION ${CMAKE_INSTALL_DATADIR}/mesh-console/wireshark)

# Manual pages from the programs' own --help and --version (help2man), with a little more from
# packaging/man/PROGRAM.h2m: so they say what the programs say. The sanitizer and fuzz trees build
# nothing to ship and leave them out.
if(MESH_CONSOLE_SANITIZE OR MESH_CONSOLE_FUZZ)
    set(mesh_console_manuals_default OFF)
else()
    set(mesh_console_manuals_default ON)
endif()
option(MESH_CONSOLE_MANUALS "Generate the manual pages with help2man and install them"
       ${mesh_console_manuals_default})
if(MESH_CONSOLE_MANUALS)
    find_program(HELP2MAN help2man)
    find_program(GZIP gzip)
    if(NOT HELP2MAN OR NOT GZIP)
        message(FATAL_ERROR "The manual pages need help2man and gzip (scripts/deps.sh installs "
                            "them), or configure with -DMESH_CONSOLE_MANUALS=OFF")
    endif()
    set(mesh_console_manuals)
    foreach(program ${MESH_CONSOLE_PROGRAMS})
        set(include_file ${CMAKE_CURRENT_LIST_DIR}/man/${program}.h2m)
        set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${program}.1)
        # Without a display, as a package build runs it: --help needs none.
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
            COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                    --unset=QT_QPA_PLATFORM ${HELP2MAN} --no-info --section=1
                    --include=${include_file} --output=${page} $<TARGET_FILE:${program}>
            COMMAND ${GZIP} -9nf ${page}
            DEPENDS ${program} ${include_file}
            COMMENT "Manual page ${program}(1)"
            VERBATIM)
        list(APPEND mesh_console_manuals ${page}.gz)
    endforeach()
    add_custom_target(manuals ALL DEPENDS ${mesh_console_manuals})
    install(FILES ${mesh_console_manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(MESH_CONSOLE_MAINTAINER "mesh-console developers <mesh-console@dravik.example>"
    CACHE STRING "The package's maintainer, name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mesh-console)
set(CPACK_PACKAGE_VENDOR Dravik)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Serial test console for a Bluetooth Low Energy mesh gateway module")
if(MESH_CONSOLE_PLOTS)
    set(mesh_console_plot_description " mesh-plot draws a\n\
measurement run (latency and delivery per node) into an SVG or PNG file.")
else()
    set(mesh_console_plot_description "")
endif()
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A serial terminal with hex and text sending, timed sending and time-stamped\n\
receive lines; buttons that send the module's command frames (provisioning,\n\
keys, switching and dimming nodes and groups, subscriptions); decoding of the\n\
answers. mesh-cli sends the same commands from a shell and runs test scripts\n\
with TAP and JUnit reports; mesh-module-sim is a simulated module on a\n\
pseudo-terminal, which mesh-console --demo opens.${mesh_console_plot_description}\n\
The Python package meshconsole drives the module through mesh-cli serve,\n\
with a pytest plugin and a labgrid driver.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MESH_CONSOLE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.dravik.example/")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, not linked: Qt's Chinese texts and the font every text is measured to fit.
# Debian names Qt's translations by the Qt they are for.
if(QT_VERSION_MAJOR EQUAL 5)
    set(MESH_CONSOLE_QT_TRANSLATIONS_PACKAGE qttranslations5-l10n)
else()
    set(MESH_CONSOLE_QT_TRANSLATIONS_PACKAGE qt6-translations-l10n)
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${MESH_CONSOLE_QT_TRANSLATIONS_PACKAGE}, fonts-wqy-microhei")
# The Python package needs Python 3 (shlibdeps appends the libraries to this); its pytest plugin
# and labgrid driver are for those who have pytest or labgrid.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-pytest, python3-labgrid")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's documentation files: the licence as the owner set it, machine-readable, and the
# changelog, compressed without a time stamp so that the package is the same from build to build.
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog @ONLY)
set(mesh_console_changelog ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
    OUTPUT ${mesh_console_changelog}
    COMMAND gzip -9nc ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog > ${mesh_console_changelog}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog
    COMMENT "Compressing the package changelog")
add_custom_target(package_changelog ALL DEPENDS ${mesh_console_changelog})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/copyright ${mesh_console_changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)

# Checked once, in the normal build: the sanitizer tree's programs are not for shipping.
if(BUILD_TESTING AND NOT MESH_CONSOLE_SANITIZE)
    add_test(NAME desktop_entry_valid
             COMMAND desktop-file-validate ${CMAKE_CURRENT_LIST_DIR}/${MESH_CONSOLE_APP_ID}.desktop)
    add_test(NAME metainfo_valid COMMAND appstreamcli validate --no-net ${MESH_CONSOLE_METAINFO})
    # Builds the package from the build tree, unpacks it and runs the unpacked console.
    add_test(NAME deb_package
             COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_deb.sh ${CMAKE_BINARY_DIR}/CPackConfig.cmake
                     ${CMAKE_BINARY_DIR}/deb-check ${MESH_CONSOLE_APP_ID} ${PROJECT_VERSION}
                     "${MESH_CONSOLE_MAINTAINER}" ${MESH_CONSOLE_MANUALS} ${QT_VERSION_MAJOR}
                     $<IF:$<BOOL:${MESH_CONSOLE_PLOTS}>,ON,OFF>)
    set_tests_properties(deb_package PROPERTIES TIMEOUT 300)
endif()
