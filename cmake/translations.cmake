# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# The window's English catalogue, built once for every program that shows the window's texts.

# lrelease of the Qt built with (Qt's LinguistTools package: qttools5-dev or qt6-tools-dev and
# qt6-l10n-tools, scripts/deps.sh). A lrelease found on PATH or next to qmake may be another Qt's:
# Debian's qtchooser runs Qt 5's under either.
find_package(Qt${QT_VERSION_MAJOR} ${mesh_console_qt_least} QUIET COMPONENTS LinguistTools)
if(NOT TARGET Qt${QT_VERSION_MAJOR}::lrelease)
    if(QT_VERSION_MAJOR EQUAL 5)
        set(mesh_console_linguist_packages "qttools5-dev and qttools5-dev-tools")
    else()
        set(mesh_console_linguist_packages "qt6-tools-dev and qt6-l10n-tools")
    endif()
    message(FATAL_ERROR "Qt ${QT_VERSION_MAJOR}'s lrelease not found: install "
                        "${mesh_console_linguist_packages} (scripts/deps.sh)")
endif()
set(MESH_CONSOLE_LRELEASE Qt${QT_VERSION_MAJOR}::lrelease)

# mesh_console_translations(TARGET TS): the static library TARGET holds the catalogue TS compiled
# by lrelease, as the resource :/translations/<name of TS>.qm, so that a program finds it wherever
# it runs from. The resource is named TARGET: a program registers it with Q_INIT_RESOURCE(TARGET)
# (a call that also keeps the linker from dropping it) before it loads the catalogue.
function(mesh_console_translations target ts)
    get_filename_component(name ${ts} NAME_WE)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
    set(qm ${dir}/${name}.qm)
    set(qrc ${dir}/${target}.qrc)
    set(source ${dir}/qrc_${target}.cpp)
    file(MAKE_DIRECTORY ${dir})
    add_custom_command(OUTPUT ${qm}
        COMMAND ${MESH_CONSOLE_LRELEASE} -silent ${ts} -qm ${qm}
        DEPENDS ${ts}
        VERBATIM)
    # Written through a copy that changes only with its text: a new time stamp at each configure
    # would run rcc and relink everything after it.
    file(WRITE ${qrc}.in
        "<RCC><qresource prefix=\"/translations\"><file>${name}.qm</file></qresource></RCC>\n")
    configure_file(${qrc}.in ${qrc} COPYONLY)
    add_custom_command(OUTPUT ${source}
        COMMAND Qt${QT_VERSION_MAJOR}::rcc --name ${target} ${qrc} -o ${source}
        DEPENDS ${qrc} ${qm}
        VERBATIM)
    set_source_files_properties(${source} PROPERTIES SKIP_AUTOGEN ON)
    add_library(${target} STATIC ${source})
    target_link_libraries(${target} PUBLIC Qt::Core)
endfunction()
