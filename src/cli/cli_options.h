// SPDX-FileCopyrightText: 2026 Dravik
// SPDX-License-Identifier: LicenseRef-proprietary

#pragma once

// mesh-cli's command line: the action, its words and the options, checked before any port is
// touched. Two tables hold it: the options (each with its text in --help and the actions it goes
// with) and the actions (each with its name, the words after it, its own check and the function
// that runs it). The manual is cli_help.h's.

#include "base/console_limits.h"
#include "protocol/frame_parser.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace cli {

// Exit codes, documented in --help and the README.
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1; // a step failed, or no answer came
constexpr int kExitUsage = 2;  // a usage, field or script error: nothing was sent
constexpr int kExitPort = 3;   // the port cannot be opened or was lost
constexpr int kExitReport = 4; // standard output or the JUnit file could not be written

enum class Action {
    Help,
    Version,
    Ports,
    Decode,
    Run,
    Command,
    Probe,
    Monitor,
    Words,
    Measure,
    Shell,
    Serve
};

// mesh-cli measure: what to measure and what the run must reach.
struct MeasureOptions
{
    QVector<quint16> nodes; // --nodes; empty with --all
    bool all_nodes = false;
    int count = console::kDefaultMeasureCount;
    int interval_ms = console::kDefaultMeasureIntervalMs;
    bool subscriptions = false; // --read subscriptions; else the lightness
    QString plot_path;
    QString csv_path;
    std::optional<int> max_p90_ms;
    std::optional<double> min_delivery_percent;
    bool provisioning = false;
};

struct Invocation
{
    Action action = Action::Help;
    QString help_topic;  // Help: empty for the overview; Words: the kind of words
    QStringList words;   // Command: the command and its arguments; Decode: the hex words
    QString script_path; // Run: a file, or - for standard input
    QString port;
    qint32 baud = console::kDefaultBaudRate;
    std::optional<int> timeout_ms;
    std::optional<int> settle_ms;
    std::optional<int> frame_gap_ms; // --frame-gap
    bool require_answer = false;
    QString out_path; // Probe: the profile file
    bool json = false;
    bool yes = false;
    bool keep_going = false;
    bool verbose = false;
    bool show_keys = false; // key bytes in reports and traffic lines
    QString junit_path;
    QString capture_path; // --capture: a pcapng capture of what is sent and received
    std::optional<protocol::Direction> decode_direction;
    std::optional<protocol::KeyKind> decode_key;
    QString decode_log_path; // Decode: a session log to read instead of hex
    MeasureOptions measure;
};

struct InvocationParse
{
    Invocation invocation;
    QString error; // empty when the command line is fine
};

// The arguments after the program name.
InvocationParse parse_invocation(const QStringList &arguments);

// The function that runs the action, from the action table: the exit code.
struct CliOutput;
using ActionRun = int (*)(const Invocation &invocation, const CliOutput &output);
ActionRun action_run(Action action);

// What a run of steps takes from the command line (run, a command, the shell).
struct RunSettings;
RunSettings run_settings(const Invocation &invocation);

// The Options part of --help: the label in a column of its own, the text beside it.
QString option_list();
// Every option with its value's name ("--port PATH"), and the short names ("-v").
QStringList option_words();

} // namespace cli
