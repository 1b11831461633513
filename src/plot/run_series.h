// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// What the plot panels draw of a measurement run, gathered per node: each sample is taken in
// constant time (add), and update() brings the derived figures up to date in time linear in the
// nodes and in the samples added since, so that a run of 65 536 nodes and a million samples costs
// seconds and a live run's redraw costs no more than what it draws.

#include "measure/measure_samples.h"

#include <QHash>
#include <QPointF>
#include <QVector>

namespace plot {

// One node's share of the run.
struct NodeSeries
{
    quint16 node = 0;
    int requests = 0;
    // The latencies of the answers; the first sorted_count in order, the rest as they came.
    QVector<double> latencies_ms;
    int sorted_count = 0;
    QVector<QPointF> answers; // (seconds since the start, latency in ms)
    QVector<double> unanswered_s;
    // The empirical distribution as steps, at most kDistributionSteps + 1 points: at each latency
    // the share of answers (percent) at or below it.
    QVector<QPointF> distribution;
    bool changed = false;

    int answer_count() const { return int(latencies_ms.size()); }
    double delivery_percent() const
    {
        return requests > 0 ? 100.0 * answer_count() / requests : 0.0;
    }
};

class RunSeries
{
public:
    // The distribution curve keeps at most this many steps: a long run's thousands of answers would
    // cost drawing time and show nothing more.
    static constexpr int kDistributionSteps = 400;

    void clear();
    void add(const measure::Sample &sample);
    // Sorts what came since the last update into the nodes' latencies, lays out their
    // distributions, and chooses the nodes listed (console::kPlotListedNodes at most).
    void update();

    // The nodes by rank, which is their place in address order (the order of legends and colours).
    int node_count() const { return int(m_ranked.size()); }
    const NodeSeries &node(int rank) const { return m_series.at(m_ranked.at(rank)); }
    // The ranks of the nodes that the legends and the delivery bars show, in address order: every
    // node, or beyond console::kPlotListedNodes those with the lowest delivery (the lower address
    // first among equals).
    const QVector<int> &listed() const { return m_listed; }
    int left_out() const { return node_count() - int(m_listed.size()); }

    double max_latency_ms() const { return m_max_latency_ms; }
    double last_sent_s() const { return m_last_sent_s; }

private:
    QHash<quint16, int> m_index_of; // a node's index in m_series, by address
    QVector<NodeSeries> m_series;   // in the order the nodes first came
    QVector<int> m_ranked;          // indexes into m_series, in address order
    QVector<int> m_new_nodes;       // indexes into m_series not ranked yet
    QVector<int> m_changed;         // indexes into m_series with samples since the last update
    QVector<int> m_listed;
    double m_max_latency_ms = 0.0;
    double m_last_sent_s = 0.0;
};

} // namespace plot
