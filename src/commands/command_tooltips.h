// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

#include "commands/command_plan.h"

#include <QString>

namespace commands {

// Tooltips that teach the protocol, in English: what a command button does and the exact frame it
// would send with the fields as they are, or what stops it.

// What the command does, in one sentence.
QString command_description(Command command);

// The description, then "Frame: E8 FF 00 03 82 03 01" as plan_command composes it from inputs, or,
// when a field fails its check, which field and what it needs.
QString command_tooltip(Command command, const CommandInputs &inputs);

// What the example frame of a guide-list row does, followed by the frame; empty for a row that
// does not exist.
QString module_guide_tooltip(int row);  // listWidget
QString gateway_guide_tooltip(int row); // listWidget_2

} // namespace commands
