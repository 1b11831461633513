// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/receive_view.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>

namespace {

// Over a bound, the view drops a tenth of it more than needed (see trim_top).
constexpr int kTrimSlackDivisor = 10;
// Pending text is painted at the latest when it reaches this size. Flat out, the console reads
// megabytes between two paints, and inserting and dropping that much at once kept the event loop
// busy for a quarter of a second.
constexpr int kMaxPendingChars = 1024 * 1024;

} // namespace

ReceiveView::ReceiveView(QPlainTextEdit *view, const Bounds &bounds,
                         const PaintIntervals &intervals, QObject *parent)
    : QObject(parent)
    , m_view(view)
    , m_intervals(intervals)
    , m_bounds(bounds)
{
    // No maximum block count: the document's own trimming moves a cursor line by line, which
    // lays out every line it drops; trim_top drops them by position instead.
    m_view->setMaximumBlockCount(0);
    m_view->setUndoRedoEnabled(false);
    // Hex digits, time stamps and hints need no text shaping, a large part of the cost of laying
    // out each new line.
    QFont font = m_view->font();
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    m_view->setFont(font);
    // The scroll bar moves with every batch: opaque, it is repainted alone, not with the frame
    // and the window beneath it.
    m_view->verticalScrollBar()->setAutoFillBackground(true);
    m_paint_timer.setObjectName(QStringLiteral("receive_paint_timer"));
    m_paint_timer.setSingleShot(true);
    connect(&m_paint_timer, &QTimer::timeout, this, &ReceiveView::flush);

    // Whether the view follows the newest line is decided where it was left: by the user's
    // scrolling (drag, wheel, keys, clicks on the bar all come as actions, with the position
    // they go to), or by show_end(). The scroll bar's value alone does not tell: when lines
    // are laid out anew (the scroll bar shows up and narrows them, a line painted for the first
    // time wraps), the range grows while the view keeps its top line.
    QScrollBar *bar = m_view->verticalScrollBar();
    connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar] { m_at_end = bar->sliderPosition() >= bar->maximum(); });
    m_refollow_timer.setSingleShot(true);
    m_refollow_timer.setInterval(0);
    connect(&m_refollow_timer, &QTimer::timeout, this, [this] {
        if (follows_end())
            show_end();
    });
    // Later: the view sets its value only after announcing the new range.
    connect(bar, &QAbstractSlider::rangeChanged, this, [this] {
        if (follows_end())
            m_refollow_timer.start();
    });
}

void ReceiveView::append_line(const QString &line)
{
    if (line.size() > m_bounds.max_line_chars)
        m_pending += line.right(m_bounds.max_line_chars);
    else
        m_pending += line;
    // An empty line adds no row, but still makes a batch and so a painted().
    if (!line.isEmpty())
        ++m_pending_lines;
    // Text older than the bound would be dropped by the next paint anyway.
    if (m_pending.size() > m_bounds.max_chars)
        m_pending.remove(0, m_pending.size() - m_bounds.max_chars);
    if (m_pending.size() >= kMaxPendingChars)
        flush();
    else if (!m_paint_timer.isActive())
        m_paint_timer.start(next_paint_delay_ms());
}

void ReceiveView::insert_at_cursor(const QString &text)
{
    flush();
    const bool following = follows_end();
    QTextCursor cursor = m_view->textCursor();
    // Inserted over a selection, the text would replace it: after Select All, the whole log.
    cursor.clearSelection();
    cursor.beginEditBlock();
    cursor.insertText(text);
    trim_open_line(cursor);
    cursor.endEditBlock();
    trim_top(following);
    // Setting the cursor scrolls to it; not following the end, the view stays where it is.
    QScrollBar *bar = m_view->verticalScrollBar();
    const int top_line = bar->value();
    m_view->setTextCursor(cursor);
    if (!following)
        bar->setValue(top_line);
    else if (cursor.atEnd())
        show_end();
    else
        m_at_end = bar->value() >= bar->maximum(); // the view went to the cursor
}

void ReceiveView::flush()
{
    m_paint_timer.stop();
    if (!m_pending.isEmpty()) {
        const bool following = follows_end();
        QTextDocument *document = m_view->document();
        QTextCursor cursor(document);
        // Positioned inside the edit block: outside it a cursor move lays out the block it
        // starts from.
        cursor.beginEditBlock();
        cursor.setPosition(document->characterCount() - 1);
        const qint64 painted_chars = m_pending.size();
        cursor.insertText(m_pending);
        trim_open_line(cursor);
        cursor.endEditBlock();
        // Kept for the next batch: growing it again costs a reallocation per doubling.
        m_pending.resize(0);
        // A separate edit: one change from the top to the end would make the layout visit
        // every line.
        trim_top(following);
        if (following)
            show_end();
        m_since_paint.start();
        // Lines that wrap fill more than one row: long lines (chunks read together) count by
        // their text as well.
        const int rows = visible_rows();
        m_flooded = m_pending_lines > rows || painted_chars > qint64(rows) * visible_columns();
        m_pending_lines = 0;
    }
    emit painted();
}

bool ReceiveView::follows_end() const
{
    // The view follows the newest line only while it was left at the bottom, as a terminal does:
    // scrolled up, the user reads on undisturbed until scrolling back down. Held (a find result
    // in sight), it does not follow at all.
    return !m_scrolling_held && m_at_end;
}

void ReceiveView::show_end()
{
    // The view's cursor follows the newest line, as a terminal's does. A cursor at the end
    // moves along with text inserted there; moving it anyway costs a layout and a repaint.
    if (!m_view->textCursor().atEnd())
        m_view->moveCursor(QTextCursor::End);
    QScrollBar *bar = m_view->verticalScrollBar();
    bar->setValue(bar->maximum());
    m_at_end = true;
}

void ReceiveView::add_context_actions(const QList<QAction *> &actions)
{
    if (m_context_actions.isEmpty()) {
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
            const std::unique_ptr<QMenu> menu(context_menu(pos));
            menu->exec(m_view->viewport()->mapToGlobal(pos));
        });
    }
    m_context_actions += actions;
}

QMenu *ReceiveView::context_menu(const QPoint &pos) const
{
    QMenu *menu = m_view->createStandardContextMenu(pos);
    menu->addSeparator();
    menu->addActions(m_context_actions);
    return menu;
}

void ReceiveView::hold_scrolling(bool held)
{
    m_scrolling_held = held;
    if (!held) {
        flush();
        show_end();
    }
}

int ReceiveView::next_paint_delay_ms() const
{
    if (!m_since_paint.isValid())
        return 0;
    const int interval = m_flooded ? m_intervals.flooded_ms : m_intervals.normal_ms;
    return int(qMax<qint64>(0, interval - m_since_paint.elapsed()));
}

int ReceiveView::visible_rows() const
{
    return m_view->viewport()->height() / qMax(1, m_view->fontMetrics().lineSpacing());
}

int ReceiveView::visible_columns() const
{
    return m_view->viewport()->width() / qMax(1, m_view->fontMetrics().averageCharWidth());
}

void ReceiveView::clear()
{
    m_paint_timer.stop();
    m_pending.clear();
    m_pending_lines = 0;
    m_view->clear();
    m_at_end = true;
}

void ReceiveView::trim_open_line(QTextCursor &editing)
{
    const QTextBlock last = editing.document()->lastBlock();
    const int excess = last.length() - 1 - m_bounds.max_open_line_chars;
    if (excess <= 0)
        return;
    QTextCursor cut(editing.document());
    cut.setPosition(last.position());
    cut.setPosition(last.position() + excess, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}

void ReceiveView::trim_top(bool following)
{
    QTextDocument *document = m_view->document();
    const bool over_lines = document->blockCount() > m_bounds.max_lines;
    const bool over_chars = document->characterCount() > m_bounds.max_chars;
    if (!over_lines && !over_chars)
        return;
    // Once over a bound, drop a tenth more. The document copies all the text it keeps whenever the
    // text dropped since the last copy passes 48 K characters and its buffer is nearly full, which
    // at 100 000 short lines is every few hundred lines; dropping in larger steps makes that rare.
    const int keep_lines = m_bounds.max_lines - m_bounds.max_lines / kTrimSlackDivisor;
    const int keep_chars = m_bounds.max_chars - m_bounds.max_chars / kTrimSlackDivisor;
    int end = 0;
    if (over_lines)
        end = document->findBlockByNumber(document->blockCount() - keep_lines).position();
    const int excess_chars = document->characterCount() - keep_chars;
    if (over_chars && excess_chars > end) {
        // Drop whole lines where possible; a single line longer than the bound is cut.
        end = excess_chars;
        const QTextBlock block = document->findBlock(excess_chars);
        if (block.isValid() && block.next().isValid())
            end = block.next().position();
    }
    if (end <= 0)
        return;
    // Not following the end, the view goes on showing the same text, now that many lines higher up.
    QScrollBar *bar = m_view->verticalScrollBar();
    const int top_line = bar->value();
    const int dropped_lines = following ? 0 : document->findBlock(end).firstLineNumber();
    QTextCursor cut(document);
    cut.beginEditBlock();
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cut.endEditBlock();
    if (!following)
        bar->setValue(qMax(0, top_line - dropped_lines));
}
