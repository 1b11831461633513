// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "responses/node_table.h"

namespace responses {

NodeTableColumn::NodeTableColumn(int rows)
{
    reset(rows);
}

void NodeTableColumn::reset(int rows)
{
    // A negative row count is taken as 0.
    m_texts = QVector<QString>(qMax(0, rows));
    recount();
}

int NodeTableColumn::placement(const QString &address) const
{
    if (m_shown.contains(address))
        return -1;
    // The set is sorted, so its first element is the topmost empty row.
    return m_empty.empty() ? row_count() : *m_empty.begin();
}

void NodeTableColumn::set_text(int row, const QString &text)
{
    if (row < 0)
        return;
    // With 3 rows, setting row 5 adds 5 + 1 - 3 = 3 rows; rows 3 and 4 stay empty.
    if (row >= row_count())
        insert_rows(row_count(), row + 1 - row_count());
    // Taken only after the insertion above, which may move the vector's storage.
    QString &now = m_texts[row];
    if (now == text)
        return;
    if (now.isEmpty()) {
        m_empty.erase(row);
    } else {
        // The old text leaves the books before it is overwritten. Its entry goes when the count
        // reaches 0, because placement asks only whether the key exists.
        auto shown = m_shown.find(now);
        if (--shown.value() == 0)
            m_shown.erase(shown);
    }
    now = text;
    if (now.isEmpty())
        m_empty.insert(row);
    else
        ++m_shown[now];
}

void NodeTableColumn::insert_rows(int row, int count)
{
    if (count <= 0 || row < 0 || row > row_count())
        return;
    // Must be read before the insertion changes row_count().
    const bool at_end = row == row_count();
    m_texts.insert(row, count, QString());
    // Rows below the insertion have new numbers, so m_empty is stale; appended rows shift nothing
    // and are simply added.
    if (!at_end) {
        recount();
        return;
    }
    for (int added = row; added < row + count; ++added)
        m_empty.insert(m_empty.end(), added);
}

void NodeTableColumn::remove_rows(int row, int count)
{
    if (row < 0 || row >= row_count())
        return;
    count = qMin(count, row_count() - row);
    if (count <= 0)
        return;
    m_texts.remove(row, count);
    recount();
}

void NodeTableColumn::recount()
{
    m_shown.clear();
    m_empty.clear();
    for (int row = 0; row < row_count(); ++row) {
        if (m_texts.at(row).isEmpty())
            m_empty.insert(m_empty.end(), row);
        else
            ++m_shown[m_texts.at(row)];
    }
}

} // namespace responses
