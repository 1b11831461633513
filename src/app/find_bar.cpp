// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/find_bar.h"

#include "app/receive_view.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>

namespace {

// source is marked with QT_TRANSLATE_NOOP, so that lupdate finds it.
QString window_text(const char *source)
{
    // The context must be the same "MainWindow" that the QT_TRANSLATE_NOOP marks name; under
    // another context the lookup finds nothing and Qt returns the source text untranslated.
    return QCoreApplication::translate("MainWindow", source);
}

// Tries the fine adjustment this many times: lines laid out for the first time may change height.
constexpr int kScrollAttempts = 3;

// The bar takes the top of the view's frame and the text area moves down below it, so that no
// line is hidden behind it. setViewportMargins is protected; a pointer to it taken in a class
// derived from the scroll area may be applied to any scroll area.
struct ViewportMargins : QAbstractScrollArea
{
    static void set_top(QAbstractScrollArea *area, int top)
    {
        // setViewportMargins is overloaded; the declared pointer type picks the version that takes
        // a QMargins.
        void (QAbstractScrollArea::*set)(const QMargins &) = &ViewportMargins::setViewportMargins;
        (area->*set)(QMargins(0, top, 0, 0));
    }
};

} // namespace

// The bar is a child of the view itself, not of its viewport, so it can lie in the margin that
// place() opens above the text. Everything created here has the bar as its parent and is deleted
// with it.
FindBar::FindBar(QPlainTextEdit *view, ReceiveView *receive_view)
    : QFrame(view)
    , m_view(view)
    , m_receive_view(receive_view)
{
    setObjectName(QStringLiteral("find_bar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    m_text_field = new QLineEdit(this);
    m_text_field->setObjectName(QStringLiteral("find_text"));
    m_text_field->setPlaceholderText(window_text(QT_TRANSLATE_NOOP("MainWindow", "查找内容")));
    m_text_field->setToolTip(QStringLiteral(
        "Text to find in the receive view. Enter: next match, Shift+Enter: previous, Esc: close."));

    m_previous_button = new QToolButton(this);
    m_previous_button->setObjectName(QStringLiteral("find_previous"));
    m_previous_button->setText(window_text(QT_TRANSLATE_NOOP("MainWindow", "上一个")));
    m_previous_button->setToolTip(QStringLiteral("Previous match (Shift+Enter)"));
    m_next_button = new QToolButton(this);
    m_next_button->setObjectName(QStringLiteral("find_next"));
    m_next_button->setText(window_text(QT_TRANSLATE_NOOP("MainWindow", "下一个")));
    m_next_button->setToolTip(QStringLiteral("Next match (Enter)"));
    m_close_button = new QToolButton(this);
    m_close_button->setObjectName(QStringLiteral("find_close"));
    m_close_button->setText(QStringLiteral("×"));
    m_close_button->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    m_close_button->setAutoRaise(true);

    m_hex_box = new QCheckBox(window_text(QT_TRANSLATE_NOOP("MainWindow", "十六进制")), this);
    m_hex_box->setObjectName(QStringLiteral("find_hex"));
    m_hex_box->setToolTip(QStringLiteral(
        "Find bytes as the view shows them in hex: aa04 or AA 04 finds AA 04, whole bytes only."));
    m_case_box = new QCheckBox(window_text(QT_TRANSLATE_NOOP("MainWindow", "区分大小写")), this);
    m_case_box->setObjectName(QStringLiteral("find_case"));
    m_case_box->setToolTip(QStringLiteral("Match upper and lower case exactly (text only)."));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("find_status"));

    // Six columns: the text field spans 0 to 2 above the two boxes, and the three buttons take 3
    // to 5 above the status. Only column 2 stretches, so extra width goes to the field and the
    // status while buttons and boxes keep their size.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(4, 3, 2, 3);
    layout->setHorizontalSpacing(3);
    layout->setVerticalSpacing(2);
    layout->addWidget(m_text_field, 0, 0, 1, 3);
    layout->addWidget(m_previous_button, 0, 3);
    layout->addWidget(m_next_button, 0, 4);
    layout->addWidget(m_close_button, 0, 5);
    layout->addWidget(m_hex_box, 1, 0);
    layout->addWidget(m_case_box, 1, 1);
    layout->addWidget(m_status, 1, 2, 1, 4);
    layout->setColumnStretch(2, 1);

    // The action is not added to any widget here. A QAction's shortcut works only once the action
    // belongs to a widget, which find_action() makes possible for the caller.
    m_open_action = new QAction(window_text(QT_TRANSLATE_NOOP("MainWindow", "查找…")), this);
    m_open_action->setObjectName(QStringLiteral("find_action"));
    m_open_action->setShortcut(QKeySequence::Find);
    m_open_action->setShortcutContext(Qt::WindowShortcut);
    connect(m_open_action, &QAction::triggered, this, &FindBar::open_bar);

    // Typing searches on from the match shown, so that it grows with the text.
    connect(m_text_field, &QLineEdit::textChanged, this, [this] { find(From::MatchStart, false); });
    // Starting at the match's own start lets the current match be found again if it still
    // satisfies the changed setting.
    connect(m_hex_box, &QCheckBox::toggled, this, [this] { find(From::MatchStart, false); });
    connect(m_case_box, &QCheckBox::toggled, this, [this] { find(From::MatchStart, false); });
    connect(m_next_button, &QToolButton::clicked, this, &FindBar::find_next);
    connect(m_previous_button, &QToolButton::clicked, this, &FindBar::find_previous);
    connect(m_close_button, &QToolButton::clicked, this, &FindBar::close_bar);

    // Any change of the view's text (new lines, the oldest dropped, cleared) makes the copy old.
    connect(view, &QPlainTextEdit::textChanged, this,
            [this] { m_text_stale = m_folded_stale = true; });
    view->installEventFilter(this);
    // A child that is not hidden explicitly would appear together with its parent; open_bar() and
    // close_bar() both rely on isVisible() to tell the two states apart.
    hide();
}

void FindBar::open_bar()
{
    // Scrolling is held only on the change from hidden to shown, so that each hold has one release
    // in close_bar(). show() has to come before place(), which reserves the margin only for a
    // visible bar.
    if (!isVisible()) {
        show();
        raise();
        place();
        m_receive_view->hold_scrolling(true);
    }
    // Also done when the bar is already open: the shortcut then returns to the field, with the old
    // text selected so that typing replaces it.
    m_text_field->setFocus(Qt::ShortcutFocusReason);
    m_text_field->selectAll();
}

void FindBar::close_bar()
{
    // Without this return, closing a bar that is not open would release the scrolling and take the
    // focus for nothing.
    if (!isVisible())
        return;
    hide();
    // With the bar hidden, place() sets the top margin back to 0 and the text area regains the
    // full height.
    place();
    clear_match();
    m_status->clear();
    // The copies are as large as the view's text.
    m_text_copy = m_folded_copy = QString();
    // The flags must go with the copies: left at false, they would make the next search run
    // through an empty string.
    m_text_stale = m_folded_stale = true;
    m_receive_view->hold_scrolling(false);
    m_view->setFocus(Qt::OtherFocusReason);
}

bool FindBar::find_next()
{
    return find(From::MatchEnd, false);
}

bool FindBar::find_previous()
{
    return find(From::BeforeMatch, true);
}

// Every search passes through here: the field and boxes become a pattern, a start position is
// chosen, and the view's text is searched from it. Returns true only if a match is now
// highlighted; in the other cases the old match is cleared, so the next search starts from what is
// in sight.
bool FindBar::find(From from, bool backward)
{
    const session::SearchPattern pattern = session::make_search_pattern(
        m_text_field->text(), m_hex_box->isChecked(), m_case_box->isChecked());
    // Set ahead of the checks below, so the box follows the hex setting even while the field is
    // empty or holds invalid hex.
    m_case_box->setEnabled(!m_hex_box->isChecked());
    if (!pattern.valid || pattern.text.isEmpty()) {
        clear_match();
        m_status->setText(pattern.valid
                              ? QString()
                              : window_text(QT_TRANSLATE_NOOP("MainWindow", "十六进制格式有误")));
        return false;
    }
    // From the match shown, else from what is in sight.
    int position = 0;
    // A QTextCursor is moved along by the document as text is added or removed before it. If the
    // matched text itself is removed, the selection collapses and the search falls back to what is
    // in sight.
    if (m_match.hasSelection()) {
        switch (from) {
        case From::MatchStart:
            position = m_match.selectionStart();
            break;
        case From::MatchEnd:
            position = m_match.selectionEnd();
            break;
        case From::BeforeMatch:
            // For a match that starts at 0 this gives -1, which is passed to find_wrapping() as it
            // is.
            position = m_match.selectionStart() - 1;
            break;
        }
    } else {
        position = backward ? last_visible_position() : first_visible_position();
    }
    // Folding keeps the length but for a few rare letters; positions must stay the view's, else
    // the slower search that ignores case goes through the text itself.
    const bool fold = session::folds_case(pattern) &&
                      folded_view_text().size() == m_view->document()->characterCount() - 1;
    // The size check above subtracts one because characterCount() includes the final paragraph
    // separator, which toRawText() leaves out: a document holding "ab" counts 3, its copy has 2.
    // Pattern and text must be folded together or not at all.
    const session::SearchPattern searched = fold ? folded_pattern(pattern) : pattern;
    // Both choices are references to cached members, so no text is copied here.
    const session::TextMatch result =
        find_wrapping(fold ? folded_view_text() : view_text(), searched, position, backward);
    if (result.at < 0) {
        clear_match();
        m_status->setText(window_text(QT_TRANSLATE_NOOP("MainWindow", "未找到")));
        return false;
    }
    if (result.wrapped)
        m_status->setText(backward ? window_text(QT_TRANSLATE_NOOP("MainWindow", "已从末尾继续"))
                                   : window_text(QT_TRANSLATE_NOOP("MainWindow", "已从开头继续")));
    else
        m_status->clear();
    // A separate cursor on the document, so the view's own stays where it is. The anchor is set
    // first, then the end: a match of 4 characters at 10 selects 10 to 14.
    QTextCursor found(m_view->document());
    found.setPosition(result.at);
    found.setPosition(result.at + searched.text.size(), QTextCursor::KeepAnchor);
    show_match(found);
    return true;
}

void FindBar::show_match(const QTextCursor &found)
{
    m_match = found;
    QTextEdit::ExtraSelection highlight;
    highlight.cursor = found;
    highlight.format.setBackground(QColor(255, 214, 0));
    highlight.format.setForeground(Qt::black);
    // This replaces the view's whole list of extra selections, so the previous match loses its
    // highlight without a separate step.
    m_view->setExtraSelections({highlight});
    scroll_to(found);
}

const QString &FindBar::view_text()
{
    // The raw text has one character for each document position, so an index found in it can be
    // given to a cursor directly.
    if (m_text_stale) {
        m_text_copy = m_view->document()->toRawText();
        m_text_stale = false;
    }
    return m_text_copy;
}

const QString &FindBar::folded_view_text()
{
    // It has a flag of its own because either copy may be made without the other.
    if (m_folded_stale) {
        // Folded in place: one copy of the text, not two (a first copy of 15 MB costs tens of
        // milliseconds in page faults alone).
        m_folded_copy = m_view->document()->toRawText().toCaseFolded();
        m_folded_stale = false;
    }
    return m_folded_copy;
}

void FindBar::clear_match()
{
    // A null cursor has no selection, which is how find() recognises that there is no match to go
    // on from.
    m_match = QTextCursor();
    m_view->setExtraSelections({});
}

// Works in two stages: a jump by line number if the match's block is out of sight, then small
// corrections by its actual rectangle. The scroll bar of a QPlainTextEdit counts lines, not
// pixels, so pixel distances are divided by the line height, kept at 1 or more for that division.
void FindBar::scroll_to(const QTextCursor &found)
{
    QScrollBar *bar = m_view->verticalScrollBar();
    const int line_height = qMax(1, m_view->fontMetrics().lineSpacing());
    const int viewport_height = m_view->viewport()->height();
    const int top = 0;
    const int bottom = viewport_height;
    QTextCursor start(found);
    start.setPosition(found.selectionStart());
    // Far away: jump by line numbers first (a cursor rectangle there would lay out every line in
    // between), about a third down the view.
    const int first_visible = m_view->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int last_visible = m_view->cursorForPosition(QPoint(0, viewport_height)).blockNumber();
    if (start.blockNumber() < first_visible || start.blockNumber() > last_visible) {
        const QTextBlock block = start.block();
        // Wrapped blocks take several lines, so the block's first line is used instead of its
        // number, plus the match's line within the block if that is already laid out.
        int line = block.firstLineNumber();
        if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0)
            line += layout->lineForTextPosition(start.positionInBlock()).lineNumber();
        bar->setValue(qMax(0, line - viewport_height / line_height / 3));
    }
    for (int attempt = 0; attempt < kScrollAttempts; ++attempt) {
        // Read again on each pass, since scrolling moves it. A top at -25 with 20 pixel lines
        // scrolls 25 / 20 + 1 = 2 lines up; the added line covers the remainder. The limit on
        // passes also ends the loop where the viewport is too low for a line and the two
        // corrections would alternate.
        const QRect rect = m_view->cursorRect(start);
        if (rect.top() < top)
            bar->setValue(bar->value() - ((top - rect.top()) / line_height + 1));
        else if (rect.bottom() > bottom)
            bar->setValue(bar->value() + ((rect.bottom() - bottom) / line_height + 1));
        else
            break;
    }
}

int FindBar::first_visible_position() const
{
    return m_view->cursorForPosition(QPoint(0, 0)).position();
}

int FindBar::last_visible_position() const
{
    const QWidget *viewport = m_view->viewport();
    // The bottom right corner gives a position at the end of the last line in sight, so a backward
    // search takes in that line too.
    return m_view->cursorForPosition(QPoint(viewport->width(), viewport->height())).position();
}

void FindBar::place()
{
    const int height = sizeHint().height();
    // The margin has to be set before the viewport's geometry is read: the bar is placed directly
    // above the viewport's new top. With a bar 50 high and a frame of 1, the viewport starts at 51
    // and the bar at 1.
    ViewportMargins::set_top(m_view, isVisible() ? height : 0);
    const QRect area = m_view->viewport()->geometry();
    setGeometry(area.x(), area.y() - height, area.width(), height);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
    // Keys that a focused child leaves unaccepted are passed up to its parent, so these work from
    // the field as well as from the boxes. Returning without calling the base class keeps the
    // event accepted, and it does not travel on to the view.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers() & Qt::ShiftModifier)
            find_previous();
        else
            find_next();
        return;
    case Qt::Key_Escape:
        close_bar();
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    // The bar is not in a layout of the view, so its width has to follow the view by hand. The
    // event is only observed here, and goes on to the view unless the base class filters it.
    if (watched == m_view && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}
