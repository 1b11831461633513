// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "core/line_shaper.h"
#include "core/simulated_module.h"

#include <QString>
#include <QStringList>

namespace sim {

// The continuous flow of chunks for load tests.
struct StreamSettings
{
    bool enabled = false;
    bool flat_out = false;       // as fast as the pseudo-terminal takes it
    qint64 bytes_per_second = 0; // when not flat out
    int chunk_bytes = kDefaultStreamChunkBytes;
};

struct SimOptions
{
    ModuleSettings module;
    QString link_path; // empty: no link
    StreamSettings stream;
    ShapingSettings shaping;
    QString profile_path; // empty: no recorded answers
};

struct ParsedOptions
{
    SimOptions options;
    bool help_requested = false;
    bool version_requested = false;
    QString help_text;
    QString error; // empty when the arguments are fine
};

// The command line of mesh-module-sim, program name first.
ParsedOptions parse_options(const QStringList &arguments);

} // namespace sim
