// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The way from the gateway to each node through the mesh: a number of hops, each of which takes
// some time and may lose the message, both ways. Without it every node is next to the gateway
// and nothing is lost.

#include "core/sim_constants.h"

#include <QMap>
#include <QRandomGenerator>
#include <QString>

#include <optional>

namespace sim {

struct PathSettings
{
    bool enabled = false;    // any of --hops, --hop-delay, --hop-loss given
    QMap<quint16, int> hops; // nodes named with --hops
    int default_hops = 1;    // the others, when enabled
    int hop_delay_ms = 0;    // each hop, each way, before jitter
    double hop_loss_percent = 0;
    quint32 seed = kDefaultSeed;
};

// "0003=1,0004=3": node addresses (4 hex digits) and their hops; false with error.
bool parse_hops(const QString &text, QMap<quint16, int> &hops, QString &error);

class MeshPaths
{
public:
    explicit MeshPaths(const PathSettings &settings = {});

    const PathSettings &settings() const { return m_settings; }
    bool enabled() const { return m_settings.enabled; }
    int hops_to(quint16 node) const;

    // One message from the gateway to the node or back: the time it takes over all its hops,
    // each hop's delay varied by up to kHopJitterPercent either way; none when a hop lost it.
    // Every hop is drawn, lost or not, so a run depends only on the seed and the messages.
    std::optional<double> travel(quint16 node);

private:
    PathSettings m_settings;
    QRandomGenerator m_random;
};

} // namespace sim
