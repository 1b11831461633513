#pragma once

#include "serial/text_search.h"

#include <QFrame>
#include <QTextCursor>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextDocument;
class QToolButton;
class ReceiveView;

// Where a search found its match, and whether it went past an end of the document to find it.
struct FindResult
{
    QTextCursor match; // selects the match; null when there is none
    bool wrapped = false;
};

// Searches the document line by line from position, forward (the first match starting at or after
// it) or backward (the last one starting at or before it), going on at the other end. Each line's
// text is taken from its block: no copy of the whole document per search.
FindResult find_in_document(const QTextDocument *document, const SearchPattern &pattern,
                            int position, bool backward);

// The receive view's find bar ("查找…", Ctrl+F): a small bar over the top of the view with the
// text to find, hex and match case, previous and next. The match is highlighted and scrolled into
// view without moving the view's cursor (notes are inserted there). While the bar is open, new
// lines do not scroll the view.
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
};
