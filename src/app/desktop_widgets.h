// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "commands/command_plan.h"

#include <QHash>
#include <QObject>

#include <functional>

class QAbstractButton;
class QComboBox;
class QListWidget;
class QPlainTextEdit;

// A typed field one line high (key, node and group address): the text stays on one line, read
// from its first character, and Tab moves on to the next field instead of typing a tab.
void make_one_line_field(QPlainTextEdit *field);

// Shows a one-line field from its first character (after a key read or set has left the view at
// the end).
void show_from_start(QPlainTextEdit *field);

// Ctrl+Return (and Ctrl+Enter on the keypad) in the send box sends, as the send button does.
void add_send_shortcut(QPlainTextEdit *send_box, const std::function<void()> &send);

// Calls take once, from the event loop, when Return is pressed in an editable box's field: the box
// hands the field's Return back to it, and the field says returnPressed again.
void on_return_in_box(QComboBox *box, const std::function<void()> &take);

// Each entry's tooltip is its whole text, and the open list is wide enough for the longest one;
// the box keeps its size and shows the start of a long name.
void show_whole_entries(QComboBox *box);

// Gives each row of a guide list the tooltip that tooltip(row) returns.
void set_row_tooltips(QListWidget *list, QString (*tooltip)(int));

// Command buttons' tooltips, composed when a tooltip is about to open from the fields as they are
// then (a tooltip fixed at start would show stale addresses and keys).
class CommandToolTips : public QObject
{
    Q_OBJECT

public:
    CommandToolTips(std::function<commands::CommandInputs()> inputs, QObject *parent);

    void watch(QAbstractButton *button, commands::Command command);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<commands::CommandInputs()> m_inputs_source;
    QHash<QObject *, commands::Command> m_commands;
};
