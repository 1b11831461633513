// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "plot/run_series.h"

#include "base/console_limits.h"

#include <algorithm>

namespace plot {

namespace {

// The empirical distribution as steps: at each latency the share of answers at or below it.
QVector<QPointF> distribution_points(const QVector<double> &sorted)
{
    QVector<QPointF> points;
    const int count = sorted.size();
    if (count == 0)
        return points;
    const int steps = std::min(count, RunSeries::kDistributionSteps);
    points.reserve(steps + 1);
    points.append(QPointF(sorted.constFirst(), 0.0));
    for (int step = 1; step <= steps; ++step) {
        // The rank that closes this step; with fewer answers than steps, every answer.
        const int rank = int((qint64(step) * count + steps - 1) / steps);
        points.append(QPointF(sorted.at(rank - 1), 100.0 * rank / count));
    }
    return points;
}

// Whether a delivers less than b, exactly (no rounding of the ratios); the lower address first
// among equals.
bool delivers_less(const NodeSeries &a, const NodeSeries &b)
{
    const qint64 left = qint64(a.answer_count()) * b.requests;
    const qint64 right = qint64(b.answer_count()) * a.requests;
    return left != right ? left < right : a.node < b.node;
}

} // namespace

void RunSeries::clear()
{
    *this = RunSeries();
}

void RunSeries::add(const measure::Sample &sample)
{
    auto slot = m_index_of.find(sample.node);
    if (slot == m_index_of.end()) {
        NodeSeries series;
        series.node = sample.node;
        m_series.append(series);
        slot = m_index_of.insert(sample.node, int(m_series.size()) - 1);
        m_new_nodes.append(*slot);
    }
    const int index = *slot;
    NodeSeries &series = m_series[index];
    if (!series.changed) {
        series.changed = true;
        m_changed.append(index);
    }
    ++series.requests;
    const double sent_s = sample.sent_ms / 1000.0;
    m_last_sent_s = std::max(m_last_sent_s, sent_s);
    if (sample.latency_ms) {
        const double latency = *sample.latency_ms;
        series.latencies_ms.append(latency);
        series.answers.append(QPointF(sent_s, latency));
        m_max_latency_ms = std::max(m_max_latency_ms, latency);
    } else {
        series.unanswered_s.append(sent_s);
    }
}

void RunSeries::update()
{
    if (!m_new_nodes.isEmpty()) {
        // The new nodes sorted, then merged into the ranks: linear in the nodes.
        const auto by_address = [this](int a, int b) {
            return m_series.at(a).node < m_series.at(b).node;
        };
        std::sort(m_new_nodes.begin(), m_new_nodes.end(), by_address);
        QVector<int> ranked;
        ranked.reserve(m_series.size());
        std::merge(m_ranked.cbegin(), m_ranked.cend(), m_new_nodes.cbegin(), m_new_nodes.cend(),
                   std::back_inserter(ranked), by_address);
        m_ranked = ranked;
        m_new_nodes.clear();
    }
    // Only the latencies that came since are sorted, then merged with those sorted before.
    for (const int index : qAsConst(m_changed)) {
        NodeSeries &series = m_series[index];
        series.changed = false;
        const auto sorted_end = series.latencies_ms.begin() + series.sorted_count;
        std::sort(sorted_end, series.latencies_ms.end());
        std::inplace_merge(series.latencies_ms.begin(), sorted_end, series.latencies_ms.end());
        series.sorted_count = series.answer_count();
        series.distribution = distribution_points(series.latencies_ms);
    }
    m_changed.clear();

    m_listed.resize(node_count());
    for (int rank = 0; rank < node_count(); ++rank)
        m_listed[rank] = rank;
    if (node_count() > console::kPlotListedNodes) {
        const auto less = [this](int a, int b) { return delivers_less(node(a), node(b)); };
        std::nth_element(m_listed.begin(), m_listed.begin() + console::kPlotListedNodes,
                         m_listed.end(), less);
        m_listed.resize(console::kPlotListedNodes);
        std::sort(m_listed.begin(), m_listed.end());
    }
}

} // namespace plot
