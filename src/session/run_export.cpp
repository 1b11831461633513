// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "session/run_export.h"

#include "protocol/values.h"

#include <QLocale>
#include <QString>

namespace session {

namespace {

// Turns a run's samples into CSV or JSON lines, built up in one byte array that is returned whole.
// Both writers take the samples in the order given and share the helpers for numbers and node
// addresses, so a value reads the same in either format. The JSON writer then hands the same
// samples to measure::summarize_by_node and closes with one summary object.
QByteArray number_text(double value)
{
    // The shortest digits that read back as the same double: 14.2 stays 14.2, with no rounding
    // tail.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

QByteArray number_or_null(const std::optional<double> &value)
{
    return value ? number_text(*value) : QByteArray("null");
}

QByteArray node_text(quint16 node)
{
    return protocol::format_address(node, protocol::AddressStyle::Digits).toLatin1();
}

} // namespace

QByteArray samples_csv(const QVector<measure::Sample> &samples)
{
    QByteArray out("node,sent_ms,latency_ms\n");
    for (const measure::Sample &sample : samples) {
        out.append(node_text(sample.node)).append(',').append(QByteArray::number(sample.sent_ms));
        out.append(',');
        // The comma before the field is already written, so a request without an answer still has
        // three fields: "0003,120,".
        if (sample.latency_ms)
            out.append(number_text(*sample.latency_ms));
        out.append('\n');
    }
    return out;
}

QByteArray samples_json_lines(const QVector<measure::Sample> &samples)
{
    QByteArray out;
    for (const measure::Sample &sample : samples) {
        out.append("{\"node\":\"").append(node_text(sample.node)).append("\",\"sent_ms\":");
        out.append(QByteArray::number(sample.sent_ms)).append(",\"latency_ms\":");
        out.append(number_or_null(sample.latency_ms)).append("}\n");
    }
    // A QMap is walked by ascending key, so the summary lists the nodes by address, whatever the
    // order of the samples.
    const QMap<quint16, measure::NodeSummary> summaries = measure::summarize_by_node(samples);
    out.append("{\"summary\":{");
    for (auto at = summaries.cbegin(); at != summaries.cend(); ++at) {
        const measure::NodeSummary &summary = at.value();
        // The comma goes before each entry but the first; with no entries the line is
        // {"summary":{}}.
        if (at != summaries.cbegin())
            out.append(',');
        out.append('"').append(node_text(at.key())).append("\":{\"requests\":");
        out.append(QByteArray::number(summary.requests)).append(",\"answers\":");
        out.append(QByteArray::number(summary.answers)).append(",\"delivery\":");
        out.append(number_text(summary.delivery)).append(",\"p50_ms\":");
        out.append(number_or_null(summary.p50_ms)).append(",\"p90_ms\":");
        out.append(number_or_null(summary.p90_ms)).append(",\"p99_ms\":");
        out.append(number_or_null(summary.p99_ms)).append(",\"max_ms\":");
        out.append(number_or_null(summary.max_ms)).append('}');
    }
    out.append("}}\n");
    return out;
}

} // namespace session
