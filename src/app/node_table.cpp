// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/node_table.h"

#include <QTableWidget>

// Mirrors the text of column 0 of a table widget into m_column by listening to the table's model.
// Changes run one way: methods here edit the widget, its signals reach follow_cells,
// follow_whole_table or the row handlers, and those update m_column. The constructor reads the
// table once at the end, so rows already there are counted too.
NodeTable::NodeTable(QTableWidget *table, QObject *parent)
    : QObject(parent)
    , m_table(table)
    , m_cells(table->model())
{
    QAbstractItemModel *cells = m_cells;
    connect(cells, &QAbstractItemModel::dataChanged, this, &NodeTable::follow_cells);
    connect(cells, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // Qt gives first and last inclusive: rows 2 to 4 are 4 - 2 + 1 = 3 rows.
                m_column.insert_rows(first, last - first + 1);
            });
    connect(cells, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) {
                m_column.remove_rows(first, last - first + 1);
            });
    connect(cells, &QAbstractItemModel::modelReset, this, &NodeTable::follow_whole_table);
    connect(cells, &QAbstractItemModel::layoutChanged, this, &NodeTable::follow_whole_table);
    follow_whole_table();
}

void NodeTable::add_address(const QString &address)
{
    const int row = m_column.placement(address);
    if (row < 0)
        return;
    // The row must exist before setItem; growing the table also gives m_column the row, through
    // rowsInserted, before its text arrives.
    if (row >= m_table->rowCount())
        m_table->setRowCount(row + 1);
    // The column follows through the table's signal.
    m_table->setItem(row, 0, new QTableWidgetItem(address));
}

void NodeTable::reset(int rows)
{
    // The model reset makes m_column read the emptied cells; setRowCount then reports only the
    // rows added or removed.
    m_table->clear();
    m_table->setRowCount(rows);
}

void NodeTable::follow_cells(const QModelIndex &top_left, const QModelIndex &bottom_right)
{
    // A changed range that begins right of column 0 cannot hold an address.
    if (top_left.column() > 0)
        return;
    for (int row = top_left.row(); row <= bottom_right.row(); ++row)
        m_column.set_text(row, m_cells->index(row, 0).data().toString());
}

void NodeTable::follow_whole_table()
{
    const int rows = m_cells->rowCount();
    m_column.reset(rows);
    for (int row = 0; row < rows; ++row)
        m_column.set_text(row, m_cells->index(row, 0).data().toString());
}
