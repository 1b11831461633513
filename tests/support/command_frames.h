// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// The bytes on the line, written out by hand apart from the protocol table and the command
// catalogue, so that both are checked against something they did not make: the frame each of the
// window's 26 command buttons writes, and for every code and opcode of the protocol an exchange
// as the module's manual gives it. No widgets here: tests of the protocol, the catalogue, the
// window and the simulator share the tables, and so can any other program that sends these frames.

#include "commands/command_plan.h"
#include "protocol/exchange.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// The key fields' start text, as the form and the settings file's example hold it.
inline const QString kStartKey = QStringLiteral("3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");
constexpr char kStartKeyHex[] = "3F910C7A5ED248B61D836EF529C4075B";

// The fields as the window starts: no node address, group C000, the start keys, levels 0, 8dbm.
commands::CommandInputs start_inputs();

// Node 0003, group C000, the start keys, node level 5, group level 10 and power -4dbm: every field
// a command reads holds a value that shows in its frame (level 0 and 8dbm would be zero bytes).
commands::CommandInputs typed_inputs();

struct CommandFrame
{
    const char *object_name; // of the button
    commands::Command command;
    commands::CommandInputs inputs; // what the fields hold at the click
    QByteArray frame;               // what the click writes
};

// Every button, in the order of the Command enumeration.
const QVector<CommandFrame> &command_frames();

const CommandFrame &command_frame(commands::Command command);

// A command and an answer the module gives it, and how the manual classes the answer.
struct LineExchange
{
    const char *name;
    QByteArray request; // to the module
    QByteArray answer;  // from the module
    protocol::AnswerKind awaits;
    std::optional<protocol::KeyKind> key; // the answer is this key, bare
};

// At least one exchange for every module code, gateway code and mesh opcode, status messages
// included.
const QVector<LineExchange> &line_exchanges();
