// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli's manual: the overview of --help (help2man makes the manual page from it), the help of
// each topic and command, and the words the completion offers; and the actions that print them.

#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

struct Invocation;
struct CliOutput;

QString overview_help();

// help COMMAND, help run (the script language), help send, help decode, help ports, …; the
// overview for an empty topic.
std::optional<QString> topic_help(const QString &topic);

// The words the shell completion offers, one a line, taken from the tables that the parser and
// --help use, so that the completion never lists a command the program does not know:
//   commands  every command form as in --help ("rf-power set POWER", "run FILE")
//   options   every option, with its value's name ("--port PATH")
//   powers    the transmit powers
//   topics    the help topics
// Asked for by the hidden option --list-words KIND, alone on the command line.
std::optional<QStringList> completion_words(const QString &kind);

// mesh-cli help TOPIC and --help; --version; --list-words KIND.
int show_help(const Invocation &invocation, const CliOutput &output);
int show_version(const Invocation &invocation, const CliOutput &output);
int show_words(const Invocation &invocation, const CliOutput &output);

} // namespace cli
