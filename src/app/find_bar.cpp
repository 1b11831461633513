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

QString window_text(const char *source)
{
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
        void (QAbstractScrollArea::*set)(const QMargins &) = &ViewportMargins::setViewportMargins;
        (area->*set)(QMargins(0, top, 0, 0));
    }
};

} // namespace

FindBar::FindBar(QPlainTextEdit *view, ReceiveView *receive_view)
    : QFrame(view)
    , view(view)
    , receive_view(receive_view)
{
    setObjectName(QStringLiteral("find_bar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    text_field = new QLineEdit(this);
    text_field->setObjectName(QStringLiteral("find_text"));
    text_field->setPlaceholderText(window_text("查找内容"));
    text_field->setToolTip(QStringLiteral(
        "Text to find in the receive view. Enter: next match, Shift+Enter: previous, Esc: close."));

    previous_button = new QToolButton(this);
    previous_button->setObjectName(QStringLiteral("find_previous"));
    previous_button->setText(window_text("上一个"));
    previous_button->setToolTip(QStringLiteral("Previous match (Shift+Enter)"));
    next_button = new QToolButton(this);
    next_button->setObjectName(QStringLiteral("find_next"));
    next_button->setText(window_text("下一个"));
    next_button->setToolTip(QStringLiteral("Next match (Enter)"));
    close_button = new QToolButton(this);
    close_button->setObjectName(QStringLiteral("find_close"));
    close_button->setText(QStringLiteral("×"));
    close_button->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    close_button->setAutoRaise(true);

    hex_box = new QCheckBox(window_text("十六进制"), this);
    hex_box->setObjectName(QStringLiteral("find_hex"));
    hex_box->setToolTip(QStringLiteral(
        "Find bytes as the view shows them in hex: aa04 or AA 04 finds AA 04, whole bytes only."));
    case_box = new QCheckBox(window_text("区分大小写"), this);
    case_box->setObjectName(QStringLiteral("find_case"));
    case_box->setToolTip(QStringLiteral("Match upper and lower case exactly (text only)."));
    status = new QLabel(this);
    status->setObjectName(QStringLiteral("find_status"));

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(4, 3, 2, 3);
    layout->setHorizontalSpacing(3);
    layout->setVerticalSpacing(2);
    layout->addWidget(text_field, 0, 0, 1, 3);
    layout->addWidget(previous_button, 0, 3);
    layout->addWidget(next_button, 0, 4);
    layout->addWidget(close_button, 0, 5);
    layout->addWidget(hex_box, 1, 0);
    layout->addWidget(case_box, 1, 1);
    layout->addWidget(status, 1, 2, 1, 4);
    layout->setColumnStretch(2, 1);

    open_action = new QAction(window_text("查找…"), this);
    open_action->setObjectName(QStringLiteral("find_action"));
    open_action->setShortcut(QKeySequence::Find);
    open_action->setShortcutContext(Qt::WindowShortcut);
    connect(open_action, &QAction::triggered, this, &FindBar::open_bar);

    // Typing searches on from the match shown, so that it grows with the text.
    connect(text_field, &QLineEdit::textChanged, this, [this] { find(From::MatchStart, false); });
    connect(hex_box, &QCheckBox::toggled, this, [this] { find(From::MatchStart, false); });
    connect(case_box, &QCheckBox::toggled, this, [this] { find(From::MatchStart, false); });
    connect(next_button, &QToolButton::clicked, this, &FindBar::find_next);
    connect(previous_button, &QToolButton::clicked, this, &FindBar::find_previous);
    connect(close_button, &QToolButton::clicked, this, &FindBar::close_bar);

    // Any change of the view's text (new lines, the oldest dropped, cleared) makes the copy old.
    connect(view, &QPlainTextEdit::textChanged, this, [this] { text_stale = folded_stale = true; });
    view->installEventFilter(this);
    hide();
}

void FindBar::open_bar()
{
    if (!isVisible()) {
        show();
        raise();
        place();
        receive_view->hold_scrolling(true);
    }
    text_field->setFocus(Qt::ShortcutFocusReason);
    text_field->selectAll();
}

void FindBar::close_bar()
{
    if (!isVisible())
        return;
    hide();
    place();
    clear_match();
    status->clear();
    // The copies are as large as the view's text.
    text_copy = folded_copy = QString();
    text_stale = folded_stale = true;
    receive_view->hold_scrolling(false);
    view->setFocus(Qt::OtherFocusReason);
}

bool FindBar::find_next()
{
    return find(From::MatchEnd, false);
}

bool FindBar::find_previous()
{
    return find(From::BeforeMatch, true);
}

bool FindBar::find(From from, bool backward)
{
    const SearchPattern pattern =
        make_search_pattern(text_field->text(), hex_box->isChecked(), case_box->isChecked());
    case_box->setEnabled(!hex_box->isChecked());
    if (!pattern.valid || pattern.text.isEmpty()) {
        clear_match();
        status->setText(pattern.valid ? QString() : window_text("十六进制格式有误"));
        return false;
    }
    // From the match shown, else from what is in sight.
    int position = 0;
    if (match.hasSelection()) {
        switch (from) {
        case From::MatchStart:
            position = match.selectionStart();
            break;
        case From::MatchEnd:
            position = match.selectionEnd();
            break;
        case From::BeforeMatch:
            position = match.selectionStart() - 1;
            break;
        }
    } else {
        position = backward ? last_visible_position() : first_visible_position();
    }
    // Folding keeps the length but for a few rare letters; positions must stay the view's, else
    // the slower search that ignores case goes through the text itself.
    const bool fold =
        folds_case(pattern) && folded_view_text().size() == view->document()->characterCount() - 1;
    const SearchPattern searched = fold ? folded_pattern(pattern) : pattern;
    const TextMatch result =
        find_wrapping(fold ? folded_view_text() : view_text(), searched, position, backward);
    if (result.at < 0) {
        clear_match();
        status->setText(window_text("未找到"));
        return false;
    }
    if (result.wrapped)
        status->setText(backward ? window_text("已从末尾继续") : window_text("已从开头继续"));
    else
        status->clear();
    QTextCursor found(view->document());
    found.setPosition(result.at);
    found.setPosition(result.at + searched.text.size(), QTextCursor::KeepAnchor);
    show_match(found);
    return true;
}

void FindBar::show_match(const QTextCursor &found)
{
    match = found;
    QTextEdit::ExtraSelection highlight;
    highlight.cursor = found;
    highlight.format.setBackground(QColor(255, 214, 0));
    highlight.format.setForeground(Qt::black);
    view->setExtraSelections({highlight});
    scroll_to(found);
}

const QString &FindBar::view_text()
{
    if (text_stale) {
        text_copy = view->document()->toRawText();
        text_stale = false;
    }
    return text_copy;
}

const QString &FindBar::folded_view_text()
{
    if (folded_stale) {
        // Folded in place: one copy of the text, not two (a first copy of 15 MB costs tens of
        // milliseconds in page faults alone).
        folded_copy = view->document()->toRawText().toCaseFolded();
        folded_stale = false;
    }
    return folded_copy;
}

void FindBar::clear_match()
{
    match = QTextCursor();
    view->setExtraSelections({});
}

void FindBar::scroll_to(const QTextCursor &found)
{
    QScrollBar *bar = view->verticalScrollBar();
    const int line_height = qMax(1, view->fontMetrics().lineSpacing());
    const int viewport_height = view->viewport()->height();
    const int top = 0;
    const int bottom = viewport_height;
    QTextCursor start(found);
    start.setPosition(found.selectionStart());
    // Far away: jump by line numbers first (a cursor rectangle there would lay out every line in
    // between), about a third down the view.
    const int first_visible = view->cursorForPosition(QPoint(0, 0)).blockNumber();
    const int last_visible = view->cursorForPosition(QPoint(0, viewport_height)).blockNumber();
    if (start.blockNumber() < first_visible || start.blockNumber() > last_visible) {
        const QTextBlock block = start.block();
        int line = block.firstLineNumber();
        if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0)
            line += layout->lineForTextPosition(start.positionInBlock()).lineNumber();
        bar->setValue(qMax(0, line - viewport_height / line_height / 3));
    }
    for (int attempt = 0; attempt < kScrollAttempts; ++attempt) {
        const QRect rect = view->cursorRect(start);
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
    return view->cursorForPosition(QPoint(0, 0)).position();
}

int FindBar::last_visible_position() const
{
    const QWidget *viewport = view->viewport();
    return view->cursorForPosition(QPoint(viewport->width(), viewport->height())).position();
}

void FindBar::place()
{
    const int height = sizeHint().height();
    ViewportMargins::set_top(view, isVisible() ? height : 0);
    const QRect area = view->viewport()->geometry();
    setGeometry(area.x(), area.y() - height, area.width(), height);
}

void FindBar::keyPressEvent(QKeyEvent *event)
{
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
    if (watched == view && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}
