// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The measurement plots, mesh-plot and mesh-cli measure --plot are built only with a Qwt for the
// Qt of the build (cmake/qwt.cmake); MESH_CONSOLE_PLOTS says whether they are. A test of them
// skips where they are left out, and says why.

#include <QtTest>

#define SKIP_WITHOUT_PLOTS()                                                                       \
    do {                                                                                           \
        if (!MESH_CONSOLE_PLOTS)                                                                   \
            QSKIP("measurement plots left out: " MESH_CONSOLE_NO_PLOTS_REASON);                    \
    } while (false)
