// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The console's command buttons as command-line commands: the words and arguments the command
// catalogue gives each, and how they become the same CommandInputs the window reads from its
// fields. The frame itself always comes from plan_command, with the window's field checks.

#include "commands/command_catalogue.h"
#include "commands/command_plan.h"
#include "protocol/exchange.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace cli {

// The placeholder that scripts use for the node address a scan or an "each node" block sets.
QString node_variable();

struct CliCommand
{
    commands::Command command = commands::Command::GetRfPower;
    commands::CommandInputs inputs;
    bool node_from_variable = false; // the node address is $node, known only when the step runs
    QString text;                    // the words as written, joined by blanks
};

struct CommandContext
{
    bool node_variable_allowed = false;
    bool confirmed = false; // --yes: factory reset and clearing the gateway's storage may run
};

struct CommandParse
{
    bool known = false; // the first word names a command
    std::optional<CliCommand> command;
    int problem_word = -1; // the word a problem is in; -1 for the command as a whole
    QString problem;
};

// Command words as typed (name first); a problem names the word it is in.
CommandParse parse_command(const QStringList &words, const CommandContext &context);

// What the command sends; a command whose node is $node takes the address given.
commands::CommandPlan plan_cli_command(const CliCommand &command, const QString &node = QString());

// The window's hints for fields in the wrong form, in English.
QString field_problem_text(commands::FieldProblem problem);

// The detailed help of one command name ("lightness" covers both of its forms), or nothing.
std::optional<QString> command_help(const QString &name);

} // namespace cli
