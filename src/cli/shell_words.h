// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// What Tab offers in mesh-cli shell, from the same tables as the parser, --help and the bash
// completion, and the node and group addresses the session has seen.

#include <QString>
#include <QStringList>

namespace cli {

struct CliCommand;
struct ReceivedItem;

// Node and group addresses seen this session, as 4 upper-case hex digits, in the order first seen.
struct ShellAddresses
{
    QStringList nodes;
    QStringList groups;
};

// The nodes an answer comes from (a node message, the node list, a scan's new node) and the groups
// a subscription list names.
void note_addresses(const ReceivedItem &item, ShellAddresses &known);
// The node and group a command that was answered names.
void note_addresses(const CliCommand &command, ShellAddresses &known);

struct ShellCompletion
{
    int start = 0;          // where the word being completed starts in the line
    QStringList candidates; // whole words for that place, sorted, each once
};

// The completions of the word that ends at the end of before_cursor (empty when a new word
// starts there). Files are looked up relative to the working directory.
ShellCompletion shell_completions(const QString &before_cursor, const ShellAddresses &known);

// The longest start that all the words share; empty for no words.
QString common_start(const QStringList &words);

// The shell's own words, beside the steps: help, script, quit, exit.
QStringList shell_words();

} // namespace cli
