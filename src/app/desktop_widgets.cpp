// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#include "app/desktop_widgets.h"

#include "commands/command_tooltips.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTimer>

#include <memory>

// Adjusts standard Qt widgets to the window's needs: one-line text fields, sending by keyboard,
// full names in a combo box's list, and tooltips. The free functions set a widget up and leave the
// rest to Qt's signals or properties. CommandToolTips instead stays in the event path: watch()
// registers a button, and eventFilter() renews its text whenever a tooltip is requested.
void make_one_line_field(QPlainTextEdit *field)
{
    field->setLineWrapMode(QPlainTextEdit::NoWrap);
    field->setTabChangesFocus(true);
    // A scroll bar would cover the one line; the cursor scrolls the text.
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    show_from_start(field);
}

void show_from_start(QPlainTextEdit *field)
{
    field->moveCursor(QTextCursor::Start);
    // The bar is hidden in a one-line field but still holds the view's horizontal position.
    field->horizontalScrollBar()->setValue(0);
}

void add_send_shortcut(QPlainTextEdit *send_box, const std::function<void()> &send)
{
    // Qt has separate key codes for the main Return key and the keypad's Enter, hence two
    // shortcuts.
    for (const QKeySequence &keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(keys, send_box);
        // Limits the shortcut to the time when the send box itself has the focus.
        shortcut->setContext(Qt::WidgetShortcut);
        QObject::connect(shortcut, &QShortcut::activated, send_box, send);
    }
}

void on_return_in_box(QComboBox *box, const std::function<void()> &take)
{
    // The flag is shared by the two lambdas and outlives this call. The first signal sets it and
    // queues the call, and a repeat before the event loop runs is ignored. The box must be
    // editable already, as lineEdit() is null otherwise.
    auto due = std::make_shared<bool>(false);
    QObject::connect(box->lineEdit(), &QLineEdit::returnPressed, box, [box, due, take] {
        if (*due)
            return;
        *due = true;
        // The flag is cleared before take() runs, so a Return pressed while take() runs its own
        // event loop is not lost.
        QTimer::singleShot(0, box, [due, take] {
            *due = false;
            take();
        });
    });
}

void show_whole_entries(QComboBox *box)
{
    // Tooltips and width are those of the entries present now, so this has to be called again
    // after the entries change.
    QAbstractItemView *view = box->view();
    const QFontMetrics metrics(view->font());
    int widest = 0;
    for (int row = 0; row < box->count(); ++row) {
        const QString text = box->itemText(row);
        box->setItemData(row, text, Qt::ToolTipRole);
        widest = qMax(widest, metrics.horizontalAdvance(text));
    }
    // Beside the text: the item's margins (a menu-like list leaves room for a check mark), the
    // list's frame and a scroll bar.
    const QStyle *style = view->style();
    const int item_margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) +
                                  style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, view)) +
                             style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view) +
                             metrics.averageCharWidth();
    // With a longest text of 200 pixels, item margins of 29, a frame of 1 and a scroll bar of 14,
    // the list gets at least 200 + 29 + 2 + 14 = 245 pixels.
    view->setMinimumWidth(widest + item_margins + 2 * view->frameWidth() +
                          style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view));
}

void set_row_tooltips(QListWidget *list, QString (*tooltip)(int))
{
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setToolTip(tooltip(row));
}

// The source is kept and called at each tooltip, so whatever it refers to must live as long as
// this object.
CommandToolTips::CommandToolTips(std::function<commands::CommandInputs()> inputs, QObject *parent)
    : QObject(parent)
    , m_inputs_source(std::move(inputs))
{}

void CommandToolTips::watch(QAbstractButton *button, commands::Command command)
{
    // Watching a button again replaces its command.
    m_commands.insert(button, command);
    button->installEventFilter(this);
}

bool CommandToolTips::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Only watch() fills this table, and only with buttons, which makes the cast to QWidget
        // below valid.
        const auto found = m_commands.constFind(watched);
        if (found != m_commands.constEnd()) {
            // Set now; the button's own handling then shows it.
            static_cast<QWidget *>(watched)->setToolTip(
                commands::command_tooltip(*found, m_inputs_source()));
        }
    }
    return QObject::eventFilter(watched, event);
}
