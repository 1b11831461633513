#pragma once

#include "session/network_nodes.h"

#include <QAbstractTableModel>
#include <QVector>

class QTimer;

// The session's nodes as a table for the network view: one row per node, by address. Texts for
// the eye in the display role, numbers to sort by in kSortRole (nothing there for what is
// unknown, which sorts last).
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

    // A sent or received event of the session.
    void add_event(const SessionEvent &event);
    const NetworkNodes &nodes() const { return m_nodes; }
    // The row of a node, or -1.
    int row_of(quint16 address) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const NetworkNode *node_at(int row) const;
    QVariant display_text(const NetworkNode &node, int column) const;
    QVariant sort_value(const NetworkNode &node, int column) const;
    void tick();

    NetworkNodes m_nodes;
    // The addresses in the model's rows: rows are inserted one at a time after m_nodes has them.
    QVector<quint16> m_rows;
    QTimer *m_tick = nullptr;
};
