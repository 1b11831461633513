// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The results of a measurement run: one sample per request sent, and what they add up to per node.
// mesh-cli's measure, the network view and the plots all read them.

#include <QMap>
#include <QVector>
#include <QtGlobal>

#include <optional>

namespace measure {

// One request of a run and its answer.
struct Sample
{
    quint16 node = 0;
    qint64 sent_ms = 0;               // since the start of the run
    std::optional<double> latency_ms; // none: no answer within the timeout
};

struct NodeSummary
{
    int requests = 0;
    int answers = 0;
    double delivery = 0.0; // answers / requests, 0..1; 0 when nothing was sent
    // Latencies of the answered requests, nearest-rank percentiles; none when nothing answered.
    std::optional<double> p50_ms;
    std::optional<double> p90_ms;
    std::optional<double> p99_ms;
    std::optional<double> max_ms;
};

// The nearest-rank percentile (0 < percent <= 100) of values; none when values is empty.
std::optional<double> percentile(QVector<double> values, double percent);

NodeSummary summarize(const QVector<Sample> &samples);
// The same from the counts alone: requests sent, and the latencies of those answered. A long run
// keeps 8 bytes per answer this way instead of a whole Sample per request.
NodeSummary summarize_latencies(int requests, const QVector<double> &latencies);
// One summary per node that has a sample, by address.
QMap<quint16, NodeSummary> summarize_by_node(const QVector<Sample> &samples);

} // namespace measure
