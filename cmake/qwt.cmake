# SPDX-FileCopyrightText: 2026 Dravik
# SPDX-License-Identifier: LicenseRef-proprietary

# Qwt, which draws the measurement plots, built for the Qt of this build: Debian 12 has one for
# Qt 5 only (libqwt-qt5-dev); Qwt 6.2 and later build with Qt 6 (libqwt-qt6-dev elsewhere). With
# none, the plots, mesh-plot and mesh-cli measure --plot are left out and the rest builds as it is.
# Sets MESH_CONSOLE_PLOTS (ON or OFF), QWT_INCLUDE_DIR and QWT_LIBRARY; MESH_CONSOLE_NO_PLOTS_REASON
# says in English why there are none.
#
# Debian's Qwt has a pkg-config file that also asks for Qt's OpenGL and SVG development files; the
# library and header are enough. A library named only "qwt" may be built for either Qt: the one
# taken is the one that loads the chosen Qt's core library.
find_path(QWT_INCLUDE_DIR qwt_plot.h
          PATH_SUFFIXES qwt-qt${QT_VERSION_MAJOR} qt${QT_VERSION_MAJOR}/qwt qwt6 qwt)
find_library(QWT_LIBRARY NAMES qwt-qt${QT_VERSION_MAJOR} qwt)
set(MESH_CONSOLE_PLOTS OFF)
if(QT_VERSION_MAJOR EQUAL 5)
    set(mesh_console_qwt_least 0x060100)
    set(mesh_console_qwt_package libqwt-qt5-dev)
else()
    set(mesh_console_qwt_least 0x060200)
    set(mesh_console_qwt_package libqwt-qt6-dev)
endif()
if(NOT QWT_INCLUDE_DIR OR NOT QWT_LIBRARY OR NOT EXISTS ${QWT_INCLUDE_DIR}/qwt_global.h)
    set(MESH_CONSOLE_NO_PLOTS_REASON "built without Qwt for Qt ${QT_VERSION_MAJOR}")
else()
    file(STRINGS ${QWT_INCLUDE_DIR}/qwt_global.h mesh_console_qwt_version
         REGEX "^#define[ \t]+QWT_VERSION[ \t]+0x[0-9a-fA-F]+")
    string(REGEX REPLACE ".*(0x[0-9a-fA-F]+).*" "\\1" mesh_console_qwt_version
           "${mesh_console_qwt_version}")
    # The dynamic section names the Qt core library the Qwt library loads.
    file(STRINGS ${QWT_LIBRARY} mesh_console_qwt_qt REGEX "^libQt[0-9]+Core\\.so")
    if(NOT mesh_console_qwt_version OR mesh_console_qwt_version LESS mesh_console_qwt_least)
        set(MESH_CONSOLE_NO_PLOTS_REASON
            "built without plots: the Qwt found (${QWT_INCLUDE_DIR}) is too old for Qt ${QT_VERSION_MAJOR}")
    elseif(NOT mesh_console_qwt_qt MATCHES "^libQt${QT_VERSION_MAJOR}Core")
        set(MESH_CONSOLE_NO_PLOTS_REASON "built without Qwt for Qt ${QT_VERSION_MAJOR}: ${QWT_LIBRARY} is for another Qt")
    else()
        set(MESH_CONSOLE_PLOTS ON)
        set(MESH_CONSOLE_NO_PLOTS_REASON "")
    endif()
endif()
if(MESH_CONSOLE_PLOTS)
    message(STATUS "Measurement plots with Qwt: ${QWT_LIBRARY}")
else()
    message(STATUS "Measurement plots left out (${MESH_CONSOLE_NO_PLOTS_REASON}): install "
                   "${mesh_console_qwt_package} to have them")
endif()
