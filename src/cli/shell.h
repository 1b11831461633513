// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli shell: an interactive session on one open port. Each line typed at the prompt is a
// script step (or a block's lines up to its }), run by the step runner as mesh-cli run runs it;
// frames that arrive are printed decoded as they come, the line being typed drawn again below
// them. Line editing, completion and history are libedit's; without a terminal on standard input
// the lines are read plainly.

#include "cli/cli_app.h"
#include "cli/cli_options.h"

#include <QString>

namespace cli {

// $XDG_STATE_HOME/mesh-cli/history, or ~/.local/state/mesh-cli/history.
QString shell_history_path();

// Exits 0 at quit, exit or end of input (1 without a terminal when a step failed), 3 when the
// port cannot be opened or is lost.
int run_shell(const Invocation &invocation, const CliOutput &output);

} // namespace cli
