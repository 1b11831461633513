// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QHash>
#include <QString>
#include <QVector>

#include <set>

namespace responses {

// The node table's column as the window fills it: the text of each row, the addresses shown and
// the empty rows, so that placing an entry costs as little in a table of 10 000 rows as in one of
// 99. A scan's node or a node-list entry goes to the first empty row, a row is added when every
// row is filled, and an address a row shows already is not added again. The column follows every
// change of the cells (entries placed, a cell edited or emptied by hand).
class NodeTableColumn
{
public:
    explicit NodeTableColumn(int rows = 0);

    // This many rows, every one empty (a node-list query).
    void reset(int rows);
    // Where address goes: -1 when a row shows it already, else the first empty row, else
    // row_count() (a row to add).
    int placement(const QString &address) const;
    // The row shows text now; a row past the end adds the empty rows before it.
    void set_text(int row, const QString &text);
    // Empty rows inserted before row, or rows taken out from row on, as the table's were.
    void insert_rows(int row, int count);
    void remove_rows(int row, int count);

    int row_count() const { return int(m_texts.size()); }
    // Rows that show something.
    int filled_rows() const { return row_count() - int(m_empty.size()); }
    QString text(int row) const { return m_texts.value(row); }

private:
    // After rows moved: the shown texts and the empty rows counted again.
    void recount();

    QVector<QString> m_texts;
    QHash<QString, int> m_shown; // the rows that show each text
    std::set<int> m_empty;
};

} // namespace responses
