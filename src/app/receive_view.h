// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QTextCursor;

// The receive view: receive lines are collected and painted in batches, at most one batch per
// paint interval (a line after a quiet spell is painted at once; while more than a screenful
// arrives per batch, the interval is longer), every other text is inserted at
// the view's cursor at once, after the lines still pending, so the view shows everything in the
// order it happened. The view keeps only the newest part of the log.
class ReceiveView : public QObject
{
    Q_OBJECT

public:
    struct Bounds
    {
        int max_lines;
        int max_chars;
        int max_line_chars;
        int max_open_line_chars; // the last line, still growing
    };
    struct PaintIntervals
    {
        int normal_ms;
        // After a batch of more lines, or more text, than the view shows: the view scrolls by
        // more than a screen between two paints, too fast to read, so painting more often only
        // costs.
        int flooded_ms;
    };
    ReceiveView(QPlainTextEdit *view, const Bounds &bounds, const PaintIntervals &intervals,
                QObject *parent);

    // A receive line: appended at the end of the view with the next batch. An empty line (a chunk
    // that renders as nothing) shows nothing but still makes a batch.
    void append_line(const QString &line);
    // A note, an echo or an answer text: inserted at the view's cursor now, never over a
    // selection (the selection ends, its text stays).
    void insert_at_cursor(const QString &text);
    // Paints the pending lines now.
    void flush();
    void clear();

    // Entries shown below Qt's own ones in the view's context menu.
    void add_context_actions(const QList<QAction *> &actions);
    // The context menu for a click at pos (viewport coordinates); the caller owns it.
    QMenu *context_menu(const QPoint &pos) const;
    // While held, new lines do not scroll the view to the end: what the user looks at (a find
    // result) stays in sight. Released, the view shows the end again.
    void hold_scrolling(bool held);

signals:
    // After each batch has been painted.
    void painted();

private:
    bool follows_end() const;
    void show_end();
    int next_paint_delay_ms() const;
    int visible_rows() const;
    int visible_columns() const;
    // The last line, which chunks without line ends keep extending, keeps its newest part.
    void trim_open_line(QTextCursor &editing);
    // The oldest lines go, down to the line and character bounds; not following the end, the
    // view keeps showing the same text.
    void trim_top(bool following);

    QPlainTextEdit *m_view;
    QString m_pending;
    QTimer m_paint_timer;
    QTimer m_refollow_timer;
    QElapsedTimer m_since_paint;
    PaintIntervals m_intervals;
    int m_pending_lines = 0;
    bool m_flooded = false;
    bool m_scrolling_held = false;
    bool m_at_end = true; // the view was left showing the bottom
    Bounds m_bounds;
    QList<QAction *> m_context_actions;
};
