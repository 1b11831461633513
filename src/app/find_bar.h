// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "session/text_search.h"

#include <QFrame>
#include <QTextCursor>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class ReceiveView;

// The receive view's find bar ("查找…", Ctrl+F): a small bar over the top of the view with the
// text to find, hex and match case, previous and next. The match is highlighted and scrolled into
// view without moving the view's cursor (notes are inserted there). While the bar is open, new
// lines do not scroll the view.
//
// It searches a copy of the view's text, made when a search needs it and the view has changed
// since the last: QTextBlock::text() line by line costs some 0.5 us a line in a full view, twice
// what one copy of all 100 000 lines does, and the search itself is faster in one long text.
class FindBar : public QFrame
{
    Q_OBJECT

public:
    FindBar(QPlainTextEdit *view, ReceiveView *receive_view);

    QAction *find_action() const { return m_open_action; }
    QTextCursor current_match() const { return m_match; }

public slots:
    void open_bar();
    void close_bar();
    bool find_next();
    bool find_previous();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class From { MatchStart, MatchEnd, BeforeMatch };
    bool find(From from, bool backward);
    void show_match(const QTextCursor &found);
    void scroll_to(const QTextCursor &found);
    void clear_match();
    // The view's text, positions as in the document, lines ended by U+2029; and folded in case.
    const QString &view_text();
    const QString &folded_view_text();
    void place();
    int first_visible_position() const;
    int last_visible_position() const;

    QPlainTextEdit *m_view;
    ReceiveView *m_receive_view;
    QLineEdit *m_text_field = nullptr;
    QCheckBox *m_hex_box = nullptr;
    QCheckBox *m_case_box = nullptr;
    QToolButton *m_previous_button = nullptr;
    QToolButton *m_next_button = nullptr;
    QToolButton *m_close_button = nullptr;
    QLabel *m_status = nullptr;
    QAction *m_open_action = nullptr;
    QTextCursor m_match;
    QString m_text_copy;
    QString m_folded_copy;
    bool m_text_stale = true;
    bool m_folded_stale = true;
};
