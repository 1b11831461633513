// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// Test scripts: one step per line, read completely and checked before anything is sent.
//
//   # comment
//   rf-power set 4dbm               any command, waits for its answer
//   lightness 0003 within 500ms     … with its own time limit
//   send AA 04 01                   any frame, as strict hex
//   expect 4dbm within 2s           an answer's value
//   expect hex AA 04 ??             a frame or unknown bytes, ?? any byte, * any run
//   wait 200ms
//   repeat 3 { … }                  the block three times
//   while scan { … }                scan; while it provisions a device, the block, then again
//   nodes                           the node list …
//   each node { on $node }          … and the block once for each node in it
//   for level in 0..10 { … }        the block once for each value, $level standing for it
//   for node in 0002 0003 { … }     … also for the words given

#include "base/time_text.h"
#include "cli/cli_commands.h"
#include "cli/value_match.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace cli {

// A for loop is checked and laid out when it is read: its body is one Round step per value, each
// holding the body's steps with the value put in for the variable.
enum class StepKind { Command, Send, Expect, Wait, Repeat, While, EachNode, For, Round };

struct Step
{
    StepKind kind = StepKind::Command;
    int line = 0;                 // 1-based; 0 for a command given on the command line
    int column = 0;               // 1-based, of the step's first word
    QString text;                 // the step as written, without a comment or an opening brace
    CliCommand command;           // Command, and the condition of While
    QByteArray bytes;             // Send
    Expectation expectation;      // Expect
    std::optional<int> within_ms; // Command, Send, Expect, While: the wait instead of the default
    bool require_answer = false;  // Command, Send: a set fails without an acknowledgement
    int wait_ms = 0;              // Wait
    int count = 0;                // Repeat; For and Round: the number of values
    int round = 0;                // Round: which value, 1-based
    QString variable;             // For and Round: the name, without $
    QString value;                // Round: the value
    std::vector<Step> body;       // Repeat, While, EachNode, For (its rounds), Round
};

struct Script
{
    std::vector<Step> steps;
};

struct ScriptError
{
    int line = 0;
    int column = 0;
    QString message;
};

struct ScriptOptions
{
    bool confirmed = false; // --yes
    // $node may be used before any scan in the text: an interactive session's earlier line may
    // have provisioned a device (the runner fails a step whose $node has no address yet).
    bool node_known = false;
};

struct ScriptParse
{
    Script script;
    std::optional<ScriptError> error; // the first error
    // Every error, in the order found, up to console::kMaxScriptErrors; the script is empty then.
    std::vector<ScriptError> errors;
    int errors_left_out = 0; // found beyond those
};

// Bounds a script may not exceed.
constexpr int kMaxRepeatCount = 1000000;
constexpr int kMaxBlockDepth = 32;
constexpr int kMaxLoopValues = 10000;
// The steps a script may hold once its for loops are laid out.
constexpr int kMaxScriptSteps = 200000;

ScriptParse parse_script(const QString &text, const ScriptOptions &options);

// A script file as mesh-cli run and the shell's script command take it: its bytes read whole as
// text (base/text_input.h: a NUL byte or invalid UTF-8 is an error at its line and column), then
// checked; a script without a single step is refused (an error at line 0: a run of nothing would
// pass).
struct ScriptCheck
{
    ScriptParse parse;
    QString unreadable; // why the file could not be read at all ("cannot read …: …")
};
ScriptCheck check_script_bytes(const QByteArray &bytes, const ScriptOptions &options);
// path "-": standard input.
ScriptCheck check_script_file(const QString &path, const ScriptOptions &options);
// Where an error of a script file is: "PATH:LINE:COLUMN", or PATH for one about the whole file.
QString script_error_place(const QString &path, const ScriptError &error);

// A step given as command-line words (a command or send); the error's column is the index of the
// word it is in, or -1.
ScriptParse parse_command_line_step(const QStringList &words, const ScriptOptions &options);

// A step given as words, each one word of a script line (mesh-cli serve's requests): a command,
// send, expect or wait, with within TIME and require-answer as in a script; the error's column is
// the index of the word it is in.
ScriptParse parse_request_step(const QStringList &words, const ScriptOptions &options);

// The words a step may start with: the loops, wait, expect, send and every command name.
QStringList script_step_names();

} // namespace cli
