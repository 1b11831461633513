// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/network_nodes_model.h"

#include "base/console_limits.h"
#include "protocol/values.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kSecondsShownUpTo = 120;
// Up to this many runs of changed rows a batch tells each run (a view repaints only the rows in
// sight that changed); more, and one signal over their whole range costs less than the signals.
constexpr int kMostRunsTold = 1024;
constexpr double kPercent = 100.0;

QString unknown_text()
{
    return QStringLiteral("—");
}

QString age_text(qint64 seen_ms, qint64 now_ms)
{
    const qint64 seconds = qMax<qint64>(0, (now_ms - seen_ms) / 1000);
    if (seconds < kSecondsShownUpTo)
        return QCoreApplication::translate("NetworkView", "%1 秒前").arg(seconds);
    return QCoreApplication::translate("NetworkView", "%1 分钟前").arg(seconds / 60);
}

} // namespace

NetworkNodesModel::NetworkNodesModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_batch(new QTimer(this))
    , m_tick(new QTimer(this))
{
    m_batch->setObjectName(QStringLiteral("network_view_batch"));
    m_batch->setSingleShot(true);
    m_batch->setTimerType(Qt::PreciseTimer); // never early: the bound on repaints holds
    connect(m_batch, &QTimer::timeout, this, &NetworkNodesModel::tell_changes);
    m_tick->setObjectName(QStringLiteral("network_view_tick"));
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &NetworkNodesModel::tick);
}

void NetworkNodesModel::add_event(const session::SessionEvent &event)
{
    const QVector<quint16> changed = m_nodes.add_event(event);
    if (changed.isEmpty())
        return;
    for (const quint16 address : changed) {
        // A row still to be inserted is told with its newest values anyway.
        const int row = m_nodes.index_of(address);
        if (row >= m_rows_told || m_row_changed[size_t(row)])
            continue;
        m_row_changed[size_t(row)] = true;
        m_changed_rows.append(row);
    }
    if (!m_tick->isActive())
        m_tick->start();
    schedule_batch();
}

int NetworkNodesModel::row_of(quint16 address) const
{
    const int row = m_nodes.index_of(address);
    return row < m_rows_told ? row : -1;
}

void NetworkNodesModel::schedule_batch()
{
    if (m_batch->isActive())
        return;
    const qint64 since =
        m_since_batch.isValid() ? m_since_batch.elapsed() : qint64(console::kNetworkViewPaintMs);
    m_batch->start(int(qMax<qint64>(0, console::kNetworkViewPaintMs - since)));
}

void NetworkNodesModel::tell_changes()
{
    m_batch->stop();
    m_since_batch.start();
    const bool told = m_rows_told < m_nodes.size() || !m_changed_rows.isEmpty() ||
                      (m_last_seen_due && m_rows_told > 0);
    // The changed rows first: a sorting proxy then places the new rows among rows in order.
    tell_changed_rows();
    if (m_rows_told < m_nodes.size()) {
        beginInsertRows(QModelIndex(), m_rows_told, m_nodes.size() - 1);
        m_rows_told = m_nodes.size();
        m_row_changed.resize(size_t(m_rows_told), false);
        endInsertRows();
    }
    if (m_last_seen_due && m_rows_told > 0) {
        // Only the text moves on: the times to sort by stay, so no row moves for it.
        emit dataChanged(index(0, LastSeenColumn), index(m_rows_told - 1, LastSeenColumn),
                         {Qt::DisplayRole});
    }
    m_last_seen_due = false;
    if (told)
        emit batch_told();
}

void NetworkNodesModel::tell_changed_rows()
{
    if (m_changed_rows.isEmpty())
        return;
    QVector<int> rows;
    rows.swap(m_changed_rows);
    std::sort(rows.begin(), rows.end());
    for (const int row : qAsConst(rows))
        m_row_changed[size_t(row)] = false;
    // A row's address never changes: left out, the rows sorted by address need no resort.
    const auto tell = [this](int first, int last) {
        emit dataChanged(index(first, AddressColumn + 1), index(last, ColumnCount - 1));
    };
    QVector<QPair<int, int>> runs;
    for (const int row : qAsConst(rows)) {
        if (!runs.isEmpty() && runs.last().second + 1 == row)
            runs.last().second = row;
        else
            runs.append({row, row});
    }
    // Sorted by address no row moves, and each run is told; sorted by another column, all at once,
    // or a sorting proxy would place a run among rows of the batch not yet put in order.
    if (m_sort_column != AddressColumn || runs.size() > kMostRunsTold) {
        tell(rows.first(), rows.last());
        return;
    }
    for (const QPair<int, int> &run : qAsConst(runs))
        tell(run.first, run.second);
}

void NetworkNodesModel::tick()
{
    m_last_seen_due = true;
    schedule_batch();
}

const session::NetworkNode *NetworkNodesModel::node_at(int row) const
{
    return row >= 0 && row < m_rows_told ? &m_nodes.at(row) : nullptr;
}

int NetworkNodesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows_told;
}

int NetworkNodesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant NetworkNodesModel::data(const QModelIndex &index, int role) const
{
    const session::NetworkNode *node = index.isValid() ? node_at(index.row()) : nullptr;
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return display_text(*node, index.column());
    case kSortRole:
        if (const std::optional<double> key = sort_key(*node, index.column()))
            return *key;
        return {};
    case kAddressRole:
        return node->address;
    case Qt::TextAlignmentRole:
        if (index.column() >= LastSeenColumn || index.column() == LevelColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant NetworkNodesModel::display_text(const session::NetworkNode &node, int column) const
{
    switch (column) {
    case AddressColumn:
        // As the node table writes it.
        return protocol::format_address(node.address, protocol::AddressStyle::Spaced);
    case OnOffColumn:
        if (!node.on)
            return unknown_text();
        return *node.on ? QCoreApplication::translate("NetworkView", "开")
                        : QCoreApplication::translate("NetworkView", "关");
    case LevelColumn:
        return node.level ? QString::number(*node.level) : unknown_text();
    case GroupsColumn: {
        if (!node.groups)
            return unknown_text();
        if (node.groups->isEmpty())
            return QCoreApplication::translate("NetworkView", "无");
        QStringList groups;
        for (const quint16 group : *node.groups)
            groups.append(protocol::format_address(group, protocol::AddressStyle::Digits));
        return groups.join(QLatin1Char(' '));
    }
    case LastSeenColumn:
        return node.last_seen_ms ? age_text(*node.last_seen_ms, QDateTime::currentMSecsSinceEpoch())
                                 : unknown_text();
    case RequestsColumn:
        return QString::number(node.requests);
    case AnswersColumn:
        return QString::number(node.answers);
    case DeliveryColumn: {
        const std::optional<double> delivery = node.delivery();
        return delivery ? QStringLiteral("%1%").arg(*delivery * kPercent, 0, 'f', 1)
                        : unknown_text();
    }
    case LatencyColumn: {
        const std::optional<double> median = node.median_latency_ms();
        return median ? QStringLiteral("%1 ms").arg(*median) : unknown_text();
    }
    default:
        return {};
    }
}

std::optional<double> NetworkNodesModel::sort_key(const session::NetworkNode &node, int column)
{
    switch (column) {
    case AddressColumn:
        return node.address;
    case OnOffColumn:
        return node.on ? std::optional<double>(int(*node.on)) : std::nullopt;
    case LevelColumn:
        return node.level ? std::optional<double>(*node.level) : std::nullopt;
    case GroupsColumn:
        // By the number of groups, then by the first.
        return node.groups
                   ? std::optional<double>(node.groups->size() * 0x10000 +
                                           (node.groups->isEmpty() ? 0 : node.groups->first()))
                   : std::nullopt;
    case LastSeenColumn:
        // Milliseconds since the epoch are exact in a double for a few hundred thousand years.
        return node.last_seen_ms ? std::optional<double>(double(*node.last_seen_ms)) : std::nullopt;
    case RequestsColumn:
        return node.requests;
    case AnswersColumn:
        return node.answers;
    case DeliveryColumn:
        return node.delivery();
    case LatencyColumn:
        return node.median_latency_ms();
    default:
        return std::nullopt;
    }
}

bool NetworkNodesModel::sorts_before(int row, int other_row, int column) const
{
    const session::NetworkNode *node = node_at(row);
    const session::NetworkNode *other = node_at(other_row);
    const std::optional<double> key = node ? sort_key(*node, column) : std::nullopt;
    const std::optional<double> other_key = other ? sort_key(*other, column) : std::nullopt;
    // What is unknown sorts last, as an empty QVariant does.
    if (!key)
        return false;
    return !other_key || *key < *other_key;
}

QVariant NetworkNodesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case AddressColumn:
        return QCoreApplication::translate("NetworkView", "地址");
    case OnOffColumn:
        return QCoreApplication::translate("NetworkView", "开关");
    case LevelColumn:
        return QCoreApplication::translate("NetworkView", "亮度");
    case GroupsColumn:
        return QCoreApplication::translate("NetworkView", "订阅组");
    case LastSeenColumn:
        return QCoreApplication::translate("NetworkView", "最后出现");
    case RequestsColumn:
        return QCoreApplication::translate("NetworkView", "请求");
    case AnswersColumn:
        return QCoreApplication::translate("NetworkView", "应答");
    case DeliveryColumn:
        return QCoreApplication::translate("NetworkView", "送达率");
    case LatencyColumn:
        return QCoreApplication::translate("NetworkView", "延迟中位数");
    default:
        return {};
    }
}
