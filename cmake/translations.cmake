# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# The window's English catalogue, built once for every program that shows the window's texts.

# lrelease from Debian's qttools5-dev-tools (scripts/deps.sh), beside Qt's own tools; its CMake
# package would need qttools5-dev as well.
get_target_property(QT_QMAKE_LOCATION Qt5::qmake IMPORTED_LOCATION)
get_filename_component(QT_TOOLS_DIR ${QT_QMAKE_LOCATION} DIRECTORY)
find_program(MESH_CONSOLE_LRELEASE NAMES lrelease HINTS ${QT_TOOLS_DIR})
if(NOT MESH_CONSOLE_LRELEASE)
    message(FATAL_ERROR "lrelease not found: install qttools5-dev-tools (scripts/deps.sh)")
endif()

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
        COMMAND Qt5::rcc --name ${target} ${qrc} -o ${source}
        DEPENDS ${qrc} ${qm}
        VERBATIM)
    set_source_files_properties(${source} PROPERTIES SKIP_AUTOGEN ON)
    add_library(${target} STATIC ${source})
    target_link_libraries(${target} PUBLIC Qt5::Core)
endfunction()
