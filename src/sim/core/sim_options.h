#pragma once

#include "core/simulated_module.h"

#include <QString>
#include <QStringList>

namespace sim {

// The continuous flow of chunks for load tests.
struct StreamSettings
{
    bool enabled = false;
    bool flatOut = false;      // as fast as the pseudo-terminal takes it
    qint64 bytesPerSecond = 0; // when not flat out
    int chunkBytes = kDefaultStreamChunkBytes;
};

struct SimOptions
{
    ModuleSettings module;
    QString linkPath; // empty: no link
    StreamSettings stream;
};

struct ParsedOptions
{
    SimOptions options;
    bool helpRequested = false;
    QString helpText;
    QString error; // empty when the arguments are fine
};

// The command line of mesh-module-sim, program name first.
ParsedOptions parseOptions(const QStringList &arguments);

} // namespace sim
