// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "session/network_nodes.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QVector>

#include <optional>
#include <vector>

class QTimer;

// The session's nodes as a table for the network view: one row per node, in the order the nodes
// became known (the view sorts them). Texts for the eye in the display role, numbers to sort by in
// kSortRole (nothing there for what is unknown, which sorts last).
//
// Events are applied at once: nodes() and data() always give the newest state. Views are told in
// batches, at most one every console::kNetworkViewPaintMs: the rows changed, then the nodes new
// since the last batch in one row insertion, and the "last seen" column once a second. A node's
// status does not repaint the view by itself, which at hundreds of statuses a second cost a core.
// The rows changed are told in one dataChanged over their range while the view sorts by a column
// they may change (a sorting proxy puts them in place together, among rows still in order), else
// in one for each run of them, so that a view repaints only the changed rows in sight.
class NetworkNodesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        AddressColumn,
        OnOffColumn,
        LevelColumn,
        GroupsColumn,
        LastSeenColumn,
        RequestsColumn,
        AnswersColumn,
        DeliveryColumn,
        LatencyColumn,
        ColumnCount
    };
    static constexpr int kSortRole = Qt::UserRole;
    // The node's address, in every column.
    static constexpr int kAddressRole = Qt::UserRole + 1;
    // How often "last seen" is told again.
    static constexpr int kTickMs = 1000;

    explicit NetworkNodesModel(QObject *parent);

    // A sent or received event of the session: applied now, told to views with the next batch.
    void add_event(const session::SessionEvent &event);
    const session::NetworkNodes &nodes() const { return m_nodes; }
    // The row of a node, or -1 (also for a node the views have not been told of yet).
    int row_of(quint16 address) const;
    // Tells the views now what has changed since the last batch.
    void tell_changes();
    // Whether row comes before other_row sorted by column, ascending, as kSortRole orders them
    // (unknown values last): the same without a QVariant for each of a sort's comparisons.
    bool sorts_before(int row, int other_row, int column) const;
    // The column the views sort by (NetworkView's header says).
    void set_sort_column(int column) { m_sort_column = column; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A batch has been told: the rows inserted and changed, the "last seen" column.
    void batch_told();

private:
    const session::NetworkNode *node_at(int row) const;
    QVariant display_text(const session::NetworkNode &node, int column) const;
    // The number a column sorts by; none for what is unknown.
    static std::optional<double> sort_key(const session::NetworkNode &node, int column);
    void tick();
    // The next batch: at once after a quiet spell, else kNetworkViewPaintMs after the last one.
    void schedule_batch();
    void tell_changed_rows();

    // A row is a node's index in m_nodes (the order they became known); the first m_rows_told
    // are the model's rows, the rest come with the next batch.
    session::NetworkNodes m_nodes;
    int m_rows_told = 0;
    // The rows changed since the last batch, each once.
    QVector<int> m_changed_rows;
    std::vector<bool> m_row_changed;
    bool m_last_seen_due = false;
    int m_sort_column = AddressColumn;
    QTimer *m_batch = nullptr;
    QElapsedTimer m_since_batch;
    QTimer *m_tick = nullptr;
};
