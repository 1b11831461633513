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

    QAction *find_action() const { return open_action; }
    QTextCursor current_match() const { return match; }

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

    QPlainTextEdit *view;
    ReceiveView *receive_view;
    QLineEdit *text_field = nullptr;
    QCheckBox *hex_box = nullptr;
    QCheckBox *case_box = nullptr;
    QToolButton *previous_button = nullptr;
    QToolButton *next_button = nullptr;
    QToolButton *close_button = nullptr;
    QLabel *status = nullptr;
    QAction *open_action = nullptr;
    QTextCursor match;
    QString text_copy;
    QString folded_copy;
    bool text_stale = true;
    bool folded_stale = true;
};
