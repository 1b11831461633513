// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The nodes of the mesh as the session has seen them: one row per unicast address that a scan
// provisioned, that answered, or that a sent mesh message went to. Fed with the session's events
// (what the log records), so the rows agree with the log and the node table.

#include "base/console_limits.h"
#include "protocol/frame_parser.h"
#include "session/session_record.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace session {

struct NetworkNode
{
    quint16 address = 0;
    std::optional<bool> on;                 // as last reported by the node or set by a sent message
    std::optional<int> level;               // brightness level 0 to 10, reported or set
    std::optional<QVector<quint16>> groups; // ascending; none until a list or a confirmed change
    std::optional<qint64> last_seen_ms;     // since the epoch: the node's last received frame
    int requests = 0;                       // frames sent to it that await its answer
    int answers = 0;                        // its answers matched to those
    QVector<double> latencies_ms;           // of the matched answers, the newest kLatenciesKept

    // answers / requests; none before the first request.
    std::optional<double> delivery() const;
    // Nearest-rank median of latencies_ms; none before the first answer.
    std::optional<double> median_latency_ms() const;
};

class NetworkNodes
{
public:
    // The newest round-trip times a node keeps for its median.
    static constexpr int kLatenciesKept = 10000;

    // An answer later than answer_wait_ms after its request is counted for no request.
    explicit NetworkNodes(qint64 answer_wait_ms = console::kReadAnswerMs);

    // One event of the session: a sent or received one updates the nodes it names; a note does
    // nothing. Returns the addresses whose rows changed, a new row among them.
    QVector<quint16> add_event(const SessionEvent &event);
    void clear();

    // By ascending address: a copy, for exports.
    QVector<NetworkNode> nodes() const;
    // The nodes in the order they became known, 0 to size() - 1: a node keeps its index.
    int size() const { return int(m_nodes.size()); }
    const NetworkNode &at(int index) const { return m_nodes.at(index); }
    // The index of the address, or -1.
    int index_of(quint16 address) const { return m_index.value(address, -1); }
    // The node of the address, or nullptr; valid until the next event.
    const NetworkNode *find(quint16 address) const;

private:
    struct OpenRequest
    {
        protocol::Frame command;
        qint64 sent_ms = 0;
    };

    // The node's row, made when it is new.
    NetworkNode &node(quint16 address, QVector<quint16> &changed);
    void apply_sent(const protocol::Frame &frame, qint64 time_ms, QVector<quint16> &changed);
    void apply_received(const protocol::Frame &frame, qint64 time_ms, QVector<quint16> &changed);
    void apply_answer(NetworkNode &node, const protocol::Frame &answer, const OpenRequest *request);
    // The oldest open request the answer answers, taken off the list (into *taken).
    bool take_request(const protocol::Frame &answer, qint64 time_ms, OpenRequest *taken);

    qint64 m_answer_wait_ms;
    // In the order they became known, found by address through m_index: a new node costs as
    // little among 10 000 as among 10.
    QVector<NetworkNode> m_nodes;
    QHash<quint16, int> m_index;
    QVector<OpenRequest> m_open; // oldest first
};

// The rows as CSV: a header line, then one line per node; empty fields for unknown values, the
// last seen time in local time to the millisecond, groups separated by blanks.
QByteArray network_nodes_csv(const QVector<NetworkNode> &nodes);
// The rows as a JSON array of objects, null for unknown values.
QByteArray network_nodes_json(const QVector<NetworkNode> &nodes);

} // namespace session
