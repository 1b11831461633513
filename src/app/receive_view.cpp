#include "app/receive_view.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

ReceiveView::ReceiveView(QPlainTextEdit *view, const Bounds &bounds, int paint_interval_ms,
                         QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_bounds(bounds)
{
    m_view->setMaximumBlockCount(bounds.max_lines);
    m_view->setUndoRedoEnabled(false);
    m_paint_timer.setSingleShot(true);
    m_paint_timer.setInterval(paint_interval_ms);
    connect(&m_paint_timer, &QTimer::timeout, this, &ReceiveView::flush);
}

void ReceiveView::append_line(const QString &line)
{
    if (line.size() > m_bounds.max_line_chars)
        m_pending += line.right(m_bounds.max_line_chars);
    else
        m_pending += line;
    // Text older than the bound would be dropped by the next paint anyway.
    if (m_pending.size() > m_bounds.max_chars)
        m_pending.remove(0, m_pending.size() - m_bounds.max_chars);
    if (!m_paint_timer.isActive())
        m_paint_timer.start();
}

void ReceiveView::insert_at_cursor(const QString &text)
{
    flush();
    QTextCursor cursor = m_view->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    trim_to_bound(cursor);
    cursor.endEditBlock();
    m_view->setTextCursor(cursor);
}

void ReceiveView::flush()
{
    m_paint_timer.stop();
    if (!m_pending.isEmpty()) {
        // One edit block: the document is laid out once for the insertion and the trimming.
        QTextCursor cursor(m_view->document());
        cursor.beginEditBlock();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(m_pending);
        trim_to_bound(cursor);
        cursor.endEditBlock();
        m_pending.clear();
        // The view's cursor follows the newest line, as a terminal's does.
        m_view->moveCursor(QTextCursor::End);
        QScrollBar *bar = m_view->verticalScrollBar();
        bar->setValue(bar->maximum());
    }
    emit painted();
}

void ReceiveView::clear()
{
    m_paint_timer.stop();
    m_pending.clear();
    m_view->clear();
}

void ReceiveView::trim_to_bound(QTextCursor &editing)
{
    QTextDocument *document = editing.document();
    QTextCursor cut(document);
    const QTextBlock last = document->lastBlock();
    const int last_excess = last.length() - 1 - m_bounds.max_open_line_chars;
    if (last_excess > 0) {
        cut.setPosition(last.position());
        cut.setPosition(last.position() + last_excess, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    const int excess = document->characterCount() - m_bounds.max_chars;
    if (excess <= 0)
        return;
    // Drop whole lines where possible; a single line longer than the bound is cut.
    int end = excess;
    const QTextBlock block = document->findBlock(excess);
    if (block.isValid() && block.next().isValid())
        end = block.next().position();
    cut.setPosition(0);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}
