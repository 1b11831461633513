#pragma once

// The window's 26 command buttons, the frame each one writes and the answer it awaits, written out
// byte by byte apart from the command catalogue so that the catalogue is checked against something
// it did not make. No widgets here: tests of the catalogue, the window and the simulator share the
// table, and so can any other program that sends these frames.

#include "commands/command_plan.h"
#include "protocol/exchange.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// The key fields' start text, as the form and the settings file's example hold it.
inline const QString kStartKey = QStringLiteral("3F 91 0C 7A 5E D2 48 B6 1D 83 6E F5 29 C4 07 5B");
constexpr char kStartKeyHex[] = "3F910C7A5ED248B61D836EF529C4075B";

// The fields as the window starts: no node address, group C000, the start keys, levels 0, 8dbm.
CommandInputs start_inputs();

// Node 0003, group C000, the start keys, node level 5, group level 10 and power -4dbm: every field
// a command reads holds a value that shows in its frame (level 0 and 8dbm would be zero bytes).
CommandInputs typed_inputs();

struct CommandFrame
{
    const char *object_name; // of the button
    Command command;
    CommandInputs inputs;           // what the fields hold at the click
    QByteArray frame;               // what the click writes
    protocol::AwaitedAnswer answer; // what the module's manual answers the frame with
};

// Every button, in the order of the Command enumeration.
const QVector<CommandFrame> &command_frames();

const CommandFrame &command_frame(Command command);
