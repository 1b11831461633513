#pragma once

#include "commands/command_plan.h"

#include <QVector>

// A command button of the window: its object name and the command it sends.
struct CommandButton
{
    const char *object_name;
    Command command;
};

// All 26 command buttons, in the order of the Command enumeration; the window hangs a tooltip
// on each that shows what it would send.
const QVector<CommandButton> &command_buttons();

// The button of a command.
const CommandButton &command_button(Command command);
