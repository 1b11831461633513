// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "measure/measure_samples.h"

#include <algorithm>
#include <cmath>

namespace measure {

// Reduces latencies and samples to nearest-rank percentiles, counts and a delivery ratio.
// summarize counts lost requests but takes percentiles from the answered ones alone, and
// summarize_by_node groups the samples by address and runs summarize on each group. The values
// come in by value because they are sorted here, which leaves the caller's order as it was.
std::optional<double> percentile(QVector<double> values, double percent)
{
    if (values.isEmpty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    // For 5 values, 50 percent gives ceil(2.5), the 3rd smallest, and 90 percent gives ceil(4.5),
    // the 5th.
    const int rank = int(std::ceil(percent / 100.0 * values.size()));
    return values.at(std::clamp(rank, 1, int(values.size())) - 1);
}

NodeSummary summarize(const QVector<Sample> &samples)
{
    NodeSummary summary;
    QVector<double> latencies;
    for (const Sample &sample : samples) {
        ++summary.requests;
        if (sample.latency_ms)
            latencies.append(*sample.latency_ms);
    }
    summary.answers = int(latencies.size());
    // Three answers to four requests give 0.75; the check avoids dividing by zero.
    summary.delivery = summary.requests > 0 ? double(summary.answers) / summary.requests : 0.0;
    summary.p50_ms = percentile(latencies, 50);
    summary.p90_ms = percentile(latencies, 90);
    summary.p99_ms = percentile(latencies, 99);
    // At 100 percent the rank equals the number of values, which picks the largest.
    summary.max_ms = percentile(latencies, 100);
    return summary;
}

NodeSummary summarize_latencies(int requests, const QVector<double> &latencies)
{
    NodeSummary summary;
    summary.requests = requests;
    summary.answers = int(latencies.size());
    summary.delivery = requests > 0 ? double(summary.answers) / requests : 0.0;
    summary.p50_ms = percentile(latencies, 50);
    summary.p90_ms = percentile(latencies, 90);
    summary.p99_ms = percentile(latencies, 99);
    summary.max_ms = percentile(latencies, 100);
    return summary;
}

QMap<quint16, NodeSummary> summarize_by_node(const QVector<Sample> &samples)
{
    QMap<quint16, QVector<Sample>> by_node;
    for (const Sample &sample : samples)
        by_node[sample.node].append(sample);
    QMap<quint16, NodeSummary> summaries;
    for (auto it = by_node.cbegin(); it != by_node.cend(); ++it)
        summaries.insert(it.key(), summarize(it.value()));
    return summaries;
}

} // namespace measure
