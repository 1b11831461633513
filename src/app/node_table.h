// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "responses/node_table.h"

#include <QObject>

class QAbstractItemModel;
class QModelIndex;
class QTableWidget;

// The main window's node table (one column of addresses) and the column it shows, kept in step
// with its cells whoever changes them, so that an entry never scans the table.
class NodeTable : public QObject
{
    Q_OBJECT

public:
    NodeTable(QTableWidget *table, QObject *parent);

    // The address in the first empty row, in a row added when all are filled; nothing when a
    // row shows it already.
    void add_address(const QString &address);
    // Every row emptied, and rows of them.
    void reset(int rows);
    // The rows that show an address.
    int filled_rows() const { return m_column.filled_rows(); }

private:
    void follow_cells(const QModelIndex &top_left, const QModelIndex &bottom_right);
    void follow_whole_table();

    QTableWidget *m_table;
    // The cells are read from the table's model: it resets as the table is taken down, when the
    // table is no table any more.
    QAbstractItemModel *m_cells;
    responses::NodeTableColumn m_column;
};
