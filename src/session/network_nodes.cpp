// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "session/network_nodes.h"

#include "commands/command_catalogue.h"
#include "measure/measure_samples.h"
#include "protocol/answers.h"
#include "protocol/byte_fields.h"
#include "protocol/exchange.h"
#include "protocol/lightness.h"
#include "protocol/protocol_codes.h"
#include "protocol/values.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace session {

namespace {

using protocol::Frame;
using protocol::FrameFamily;

// Builds a table of mesh nodes from a session's events: the last known state of each, and how many
// requests it answered and how fast. add_event() hands each frame to apply_sent(), which opens
// requests and applies unacknowledged sets, or to apply_received(), which pairs node messages with
// open requests through take_request() and passes them to apply_answer(). m_nodes keeps the order
// of first sight and m_index maps an address to its position there, so the two must change
// together. Events should come in time order, as open requests expire by the time of the message
// being handled. The CSV and JSON writers export the result.
constexpr double kMedianPercent = 50.0;
// Requests that are never answered leave the list when their time is up; a flood of sends with
// nothing received in between must not grow it without bound.
constexpr int kMostOpenRequests = 10000;
// The group address in the parameters of a subscription add or delete: after the element address.
constexpr int kSubscriptionGroupAt = 2;

// A request awaits one answer from the node it went to, as the catalogue says of its command.
bool awaits_node_answer(const Frame &frame)
{
    // A request to a group has no single node whose delivery it could count towards.
    if (frame.family != FrameFamily::Mesh || !protocol::is_unicast_address(frame.address))
        return false;
    // A command the catalogue does not know is not counted, as nothing says what answer to expect.
    const commands::CommandEntry *entry = commands::catalogue_entry_for(frame);
    return entry && commands::answer_kind(*entry) == protocol::AnswerKind::Single;
}

// Expects groups in ascending order and keeps it so, without duplicates: C001 put into C000, C002
// lands between them, and a second C001 changes nothing.
void insert_group(QVector<quint16> &groups, quint16 group)
{
    const auto at = std::lower_bound(groups.begin(), groups.end(), group);
    if (at == groups.end() || *at != group)
        groups.insert(at, group);
}

// Local time, with no offset in the text.
QString time_text(qint64 time_ms)
{
    return QDateTime::fromMSecsSinceEpoch(time_ms, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QStringList group_texts(const QVector<quint16> &groups)
{
    QStringList texts;
    for (const quint16 group : groups)
        texts.append(protocol::format_address(group, protocol::AddressStyle::Digits));
    return texts;
}

} // namespace

std::optional<double> NetworkNode::delivery() const
{
    // No requests means the rate is unknown, which differs from 0.0 for requests that all went
    // unanswered. 3 answers to 4 requests give 0.75.
    if (requests == 0)
        return std::nullopt;
    return double(answers) / double(requests);
}

std::optional<double> NetworkNode::median_latency_ms() const
{
    // Covers only the latest latencies, as apply_received() drops the oldest beyond
    // kLatenciesKept.
    return measure::percentile(latencies_ms, kMedianPercent);
}

NetworkNodes::NetworkNodes(qint64 answer_wait_ms)
    : m_answer_wait_ms(answer_wait_ms)
{}

QVector<NetworkNode> NetworkNodes::nodes() const
{
    // Sorts a copy: sorting m_nodes itself would make the positions in m_index wrong.
    QVector<NetworkNode> by_address = m_nodes;
    std::sort(by_address.begin(), by_address.end(),
              [](const NetworkNode &a, const NetworkNode &b) { return a.address < b.address; });
    return by_address;
}

// The pointer leads into m_nodes, so it must not be kept across add_event() or clear().
const NetworkNode *NetworkNodes::find(quint16 address) const
{
    const int index = index_of(address);
    return index < 0 ? nullptr : &m_nodes.at(index);
}

// Finds the node or adds it, and lists its address as changed. The reference leads into m_nodes,
// and a later call that adds a node may move the storage under it.
NetworkNode &NetworkNodes::node(quint16 address, QVector<quint16> &changed)
{
    if (!changed.contains(address))
        changed.append(address);
    const auto at = m_index.constFind(address);
    if (at != m_index.constEnd())
        return m_nodes[at.value()];
    // The size before the append is the position the new node gets.
    m_index.insert(address, int(m_nodes.size()));
    NetworkNode added;
    added.address = address;
    m_nodes.append(added);
    return m_nodes.last();
}

QVector<quint16> NetworkNodes::add_event(const SessionEvent &event)
{
    QVector<quint16> changed;
    if (event.direction == EventDirection::Note)
        return changed;
    for (const protocol::ParsedItem &item : event_items(event)) {
        if (!item.is_frame)
            continue;
        // Notes have already returned, so whatever was not sent counts as received.
        if (event.direction == EventDirection::Sent)
            apply_sent(item.frame, event.time_ms, changed);
        else
            apply_received(item.frame, event.time_ms, changed);
    }
    return changed;
}

void NetworkNodes::clear()
{
    // All three go together; a position left in m_index would point at a node that is gone.
    m_nodes.clear();
    m_index.clear();
    m_open.clear();
}

void NetworkNodes::apply_sent(const Frame &frame, qint64 time_ms, QVector<quint16> &changed)
{
    if (frame.family != FrameFamily::Mesh)
        return;
    const quint16 destination = frame.address;
    // A node gets its row as soon as something is sent to it; last_seen_ms stays empty until it is
    // heard.
    if (protocol::is_unicast_address(destination))
        node(destination, changed);
    if (awaits_node_answer(frame)) {
        // Counted on sending and never taken back, so a request that expires or is pushed out of
        // m_open lowers the delivery rate.
        node(destination, changed).requests += 1;
        // The oldest request gives way, and an answer to it can then no longer be matched.
        if (m_open.size() >= kMostOpenRequests)
            m_open.removeFirst();
        m_open.append(OpenRequest{frame, time_ms});
    }

    std::optional<bool> on;
    std::optional<int> level;
    // Only unacknowledged sets are believed on sending. For the acknowledged kind the state
    // changes when the node's status reaches apply_answer(). A lightness takes two bytes, so
    // shorter parameters are passed over.
    if (frame.opcode == protocol::mesh_opcode::kGenericOnOffSetUnacknowledged)
        on = protocol::decode_on_off_status(frame.parameters);
    else if (frame.opcode == protocol::mesh_opcode::kLightLightnessSetUnacknowledged &&
             frame.parameters.size() >= 2)
        level = protocol::level_for_lightness(protocol::little_endian_word_at(frame.parameters, 0));
    if (!on && !level)
        return;
    // A unicast message sets its node; a group one the nodes known to be subscribed; all nodes
    // every node known (listed by address).
    const int listed = int(changed.size());
    // Goes over known nodes only, so a group message adds none. A node whose groups are still
    // unknown is not reached by a group address, only by its own or the all-nodes address.
    for (NetworkNode &each : m_nodes) {
        const bool reached = destination == protocol::kAllNodesAddress ||
                             each.address == destination ||
                             (destination >= protocol::kFirstGroupAddress && each.groups &&
                              each.groups->contains(destination));
        if (!reached)
            continue;
        if (on)
            each.on = on;
        if (level)
            each.level = level;
        // A unicast message's node is listed already; a group or all nodes list none before, and
        // looking each up in the list would take the square of the nodes.
        if (!protocol::is_unicast_address(destination))
            changed.append(each.address);
    }
    // The loop appended addresses in order of first sight; only that tail is sorted, and earlier
    // entries keep their places.
    std::sort(changed.begin() + listed, changed.end());
}

bool NetworkNodes::take_request(const Frame &answer, qint64 time_ms, OpenRequest *taken)
{
    // Requests whose time is up first: what comes now is not theirs.
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [&](const OpenRequest &open) {
                                    // An answer exactly at the limit still counts: sent at 5000
                                    // with a wait of 1000, a request matches at 6000 and is gone
                                    // at 6001.
                                    return open.sent_ms + m_answer_wait_ms < time_ms;
                                }),
                 m_open.end());
    // Requests lie in the order sent, so of two that fit the same answer the older is taken.
    for (int i = 0; i < m_open.size(); ++i) {
        if (protocol::answers(m_open.at(i).command, answer)) {
            *taken = m_open.at(i);
            // Removed on its first answer, so a repeated answer cannot count twice.
            m_open.remove(i);
            return true;
        }
    }
    return false;
}

void NetworkNodes::apply_received(const Frame &frame, qint64 time_ms, QVector<quint16> &changed)
{
    if (frame.family == FrameFamily::Gateway && frame.code == protocol::gateway_code::kStartScan) {
        const protocol::ScanResult scanned = protocol::decode_scan_result(frame.parameters);
        // A scan result only shows that the node is there; it never counts as an answer to a
        // request.
        if (scanned.found && protocol::is_unicast_address(scanned.address))
            node(scanned.address, changed).last_seen_ms = time_ms;
        return;
    }
    if (frame.family != FrameFamily::NodeMessage || !protocol::is_unicast_address(frame.address))
        return;
    // The reference stays valid to the end because neither take_request() nor apply_answer() adds
    // to m_nodes.
    NetworkNode &source = node(frame.address, changed);
    source.last_seen_ms = time_ms;
    OpenRequest request;
    const bool matched = take_request(frame, time_ms, &request);
    // A message that answers no open request still updates the time seen and the node's state, but
    // not the counts or latencies.
    if (matched) {
        source.answers += 1;
        source.latencies_ms.append(double(time_ms - request.sent_ms));
        // One value came in, so dropping one is enough to hold the limit.
        if (source.latencies_ms.size() > kLatenciesKept)
            source.latencies_ms.removeFirst();
    }
    apply_answer(source, frame, matched ? &request : nullptr);
}

void NetworkNodes::apply_answer(NetworkNode &node, const Frame &answer, const OpenRequest *request)
{
    const QByteArray &value = answer.parameters;
    switch (answer.opcode) {
    case protocol::mesh_opcode::kGenericOnOffStatus:
        // A value that cannot be decoded leaves the last known state in place, here and for the
        // level below.
        if (const std::optional<bool> on = protocol::decode_on_off_status(value))
            node.on = on;
        break;
    case protocol::mesh_opcode::kLightLightnessStatus:
        if (const std::optional<quint16> lightness = protocol::decode_lightness_status(value))
            node.level = protocol::level_for_lightness(*lightness);
        break;
    case protocol::mesh_opcode::kConfigSigModelSubscriptionList: {
        const std::optional<protocol::SubscriptionList> list =
            protocol::decode_subscription_list(value);
        if (!list ||
            protocol::SubscriptionStatus(list->status) != protocol::SubscriptionStatus::Success)
            break;
        // A list replaces all that was known of the groups; insert_group() gives it the order that
        // later inserts rely on.
        QVector<quint16> groups;
        for (const quint16 group : list->groups)
            insert_group(groups, group);
        node.groups = groups;
        break;
    }
    case protocol::mesh_opcode::kConfigModelSubscriptionStatus: {
        // The group is read from the request, so a status that matched none changes nothing, and
        // neither does one that reports failure.
        if (!request || !protocol::answer_reports_success(answer))
            break;
        const quint16 group = protocol::word_at(request->command.parameters, kSubscriptionGroupAt);
        if (request->command.opcode == protocol::mesh_opcode::kConfigModelSubscriptionAdd) {
            // An add to a node with unknown groups starts a list holding just this group. A delete
            // leaves an unknown list unknown, but can leave a known one empty.
            QVector<quint16> groups = node.groups.value_or(QVector<quint16>());
            insert_group(groups, group);
            node.groups = groups;
        } else if (request->command.opcode ==
                       protocol::mesh_opcode::kConfigModelSubscriptionDelete &&
                   node.groups) {
            node.groups->removeAll(group);
        }
        break;
    }
    default:
        break;
    }
}

QByteArray network_nodes_csv(const QVector<NetworkNode> &nodes)
{
    // The names must stay in the order in which the loop fills fields.
    QByteArray out(
        "address,on,level,groups,last_seen,requests,answers,delivery,median_latency_ms\n");
    for (const NetworkNode &node : nodes) {
        QStringList fields;
        // Unknown values become empty fields, so the column count stays the same. Groups are
        // joined with blanks because the comma parts the fields. An unknown group list and an
        // empty one look alike here.
        fields << protocol::format_address(node.address, protocol::AddressStyle::Digits)
               << (node.on ? protocol::format_on_off(*node.on) : QString())
               << (node.level ? QString::number(*node.level) : QString())
               << (node.groups ? group_texts(*node.groups).join(QLatin1Char(' ')) : QString())
               << (node.last_seen_ms ? time_text(*node.last_seen_ms) : QString())
               << QString::number(node.requests) << QString::number(node.answers);
        const std::optional<double> delivery = node.delivery();
        const std::optional<double> median = node.median_latency_ms();
        // QString::number() writes six significant digits: 2 answers to 3 requests give 0.666667.
        fields << (delivery ? QString::number(*delivery) : QString())
               << (median ? QString::number(*median) : QString());
        out.append(fields.join(QLatin1Char(',')).toUtf8()).append('\n');
    }
    return out;
}

QByteArray network_nodes_json(const QVector<NetworkNode> &nodes)
{
    // Calls make only when there is a value. Both results are wrapped in QJsonValue because the
    // conditional operator needs one common type.
    const auto or_null = [](const auto &value, auto make) {
        return value ? QJsonValue(make(*value)) : QJsonValue(QJsonValue::Null);
    };
    QJsonArray rows;
    for (const NetworkNode &node : nodes) {
        QJsonObject row;
        row.insert(QStringLiteral("address"),
                   protocol::format_address(node.address, protocol::AddressStyle::Digits));
        row.insert(QStringLiteral("on"), or_null(node.on, [](bool on) { return on; }));
        row.insert(QStringLiteral("level"), or_null(node.level, [](int level) { return level; }));
        // Null means the groups are unknown and an empty array that the node is known to have
        // none, a difference the CSV does not show.
        row.insert(QStringLiteral("groups"),
                   or_null(node.groups, [](const QVector<quint16> &groups) {
                       return QJsonArray::fromStringList(group_texts(groups));
                   }));
        row.insert(QStringLiteral("last_seen"),
                   or_null(node.last_seen_ms, [](qint64 ms) { return time_text(ms); }));
        row.insert(QStringLiteral("requests"), node.requests);
        row.insert(QStringLiteral("answers"), node.answers);
        // Null while no request was counted, just as delivery() returns nothing.
        row.insert(QStringLiteral("delivery"),
                   or_null(node.delivery(), [](double delivery) { return delivery; }));
        row.insert(QStringLiteral("median_latency_ms"),
                   or_null(node.median_latency_ms(), [](double ms) { return ms; }));
        rows.append(row);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Indented);
}

} // namespace session
